/*
 * Tests Session, which records a member slot and member count on Start and exposes them with a
 * state and the sharing settings given to the canvas. The start table shows which slot and count
 * pairs are accepted; a refused start leaves slot and count at 0. A second test pins the state
 * byte values, the caption shown for each state, and that End returns to offline while keeping the
 * member layout.
 */
#include "session.h"

#include <gtest/gtest.h>

#include "document/paper.h"

using namespace brisolan;
using namespace brisolan::net;

namespace {

TEST(Session, StartsOnlyForASlotOfTheCanvas) {
    struct Case {
        int32_t slot, count;
        bool starts;
    } cases[] = {
        {0, 2, true},   {3, 4, true},  {0, 1, false}, {2, 2, false},
        {-1, 2, false}, {0, 0, false}, {0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << " of " << c.count);
        Session session;
        EXPECT_EQ(session.Start(c.slot, c.count), c.starts);
        EXPECT_EQ(session.Networking(), c.starts);
        EXPECT_EQ(session.MemberSlot(), c.starts ? c.slot : 0);
        EXPECT_EQ(session.MemberCount(), c.starts ? c.count : 0);
    }
}

TEST(Session, StateByteAndWhatTheCanvasIsTold) {
    EXPECT_EQ(static_cast<uint8_t>(SessionState::Offline), 0);
    EXPECT_EQ(static_cast<uint8_t>(SessionState::Networking), 1);

    Session session;
    EXPECT_EQ(session.Sharing(), (CanvasSharing{false, 0}));
    ASSERT_TRUE(session.Start(2, 3));
    EXPECT_EQ(session.State(), SessionState::Networking);
    EXPECT_EQ(session.Sharing(), (CanvasSharing{true, 2}));
    Paper paper;
    ASSERT_TRUE(paper.NewPaper("NONAME", 600, 400));
    EXPECT_EQ(paper.GetCaption(session.Networking()), "<NETWORKING>  \"NONAME\" 600*400 : 100%");

    // A lost connection: offline again, the canvas keeps its member layout.
    session.End();
    EXPECT_EQ(session.State(), SessionState::Offline);
    EXPECT_EQ(session.Sharing(), (CanvasSharing{false, 2}));
    EXPECT_EQ(session.MemberCount(), 3);
    EXPECT_EQ(paper.GetCaption(session.Networking()), "<OFFLINE>  \"NONAME\" 600*400 : 100%");
}

}  // namespace
