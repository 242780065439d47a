/*
 * Tests the join handshake between a host and a member, driving a FrameEngine over a fake io
 * together with a SessionHandshake whose timer steps advance the join. Both share a clock lambda
 * that reads a test-owned `now`, so each TimerStep sees time the test has moved forward. Host
 * tests feed encoded frames into the transport, step the timer and read back the data frames the
 * fake io captured, the lines logged and the lobby posts. Member tests replay host bytes as
 * fixtures. Smaller tests cover frame sizing, replay intervals, chat text cleaning and the member
 * list.
 */
#include "session_handshake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "frame_test_io.h"
#include "records/event_stream.h"

using namespace brisolan;
using namespace brisolan::net;
using namespace brisolan::net::testing;

namespace {

// Builds a hello payload of kHelloSize bytes: the name field first, then the password field
// starting kTextFieldSize bytes in.
std::string Hello(const std::string& name, const std::string& password) {
    uint8_t block[kHelloSize];
    WriteTextField(name, block);
    WriteTextField(password, block + kTextFieldSize);
    return std::string(reinterpret_cast<char*>(block), kHelloSize);
}

// Packs each value as four bytes in host byte order, so Ints({1, 2}) yields eight bytes; the
// expected replies are built this way to compare byte for byte.
std::string Ints(std::initializer_list<int32_t> values) {
    std::string bytes;
    for (int32_t v : values) {
        char b[4];
        std::memcpy(b, &v, 4);  // little-endian test machines, as the wire
        bytes.append(b, 4);
    }
    return bytes;
}

// Copies only the bytes written so far, up to WritePos, not the buffer's whole capacity.
std::vector<uint8_t> Bytes(const EventStream& stream) {
    const ByteBuffer& b = stream.Buffer();
    return std::vector<uint8_t>(b.Memory(), b.Memory() + b.WritePos());
}

// Host double that records what the handshake asks of it; BuildCanvas always succeeds and keeps
// its settings and slot for later checks.
struct RecordingHost : SessionHost {
    std::vector<std::wstring> log;
    std::vector<uint32_t> lobby;
    std::vector<uint8_t> layerStates;
    bool built = false, ended = false;
    CanvasSettings builtWith;
    int32_t builtSlot = -1;

    void Log(const std::wstring& line) override { log.push_back(line); }
    std::wstring Decode(std::string_view text) override { return {text.begin(), text.end()}; }
    void PostToLobby(uint32_t message) override { lobby.push_back(message); }
    // Returns the same canned bytes for any slot; an accepted newcomer gets these as its seventh
    // data frame.
    std::vector<uint8_t> LayerStates(int32_t) override { return layerStates; }
    bool BuildCanvas(const CanvasSettings& settings, int32_t slot) override {
        built = true;
        builtWith = settings;
        builtSlot = slot;
        return true;
    }
    void EndSession() override { ended = true; }
};

// The host: a transport with a fake io and the hand-shake over it, one timer period
// per Period().
struct HostSession : ::testing::Test {
    // Transport and handshake below both read `now`, which starts at 5000 and only moves through
    // Period or by hand.
    FakeIo io;
    uint32_t now = 5000;
    FrameEngine transport{io, [this] { return now; }};
    RecordingHost windows;
    SessionHandshake session{windows, [this] { return now; }};

    // Starts the transport as host and the handshake with a 320x240 canvas, the given member limit
    // and 2 layers per member, both with password "pw".
    void Start(int32_t maxMembers) {
        transport.StartHost("HOST", "pw");
        session.StartHost({320, 240, maxMembers, 2}, "pw");
    }
    void Period(int count = 1) {
        for (int i = 0; i < count; ++i) {
            // Each period is 250 ms, so timeouts are reached by counting periods or adding the
            // timeout to `now` directly.
            now += 250;
            session.TimerStep(transport);
        }
    }
    void Send(ConnectionId connection, const std::vector<uint8_t>& bytes) {
        transport.Receive(connection, bytes.data(), int32_t(bytes.size()));
    }
    // The data frames the connection received so far, in order.
    std::vector<std::string> Data(ConnectionId connection) {
        std::vector<std::string> data;
        for (const Frame& frame : io.Frames(connection))
            if (frame.header.kind == 0) data.push_back(frame.payload);
        return data;
    }
};

// Each case builds its own engine, io and host so that slots, members and logs never carry over
// between cases.
TEST_F(HostSession, JoinTable) {
    struct Case {
        const char* name;
        int32_t maxMembers;
        int32_t earlierMembers;  // admitted before the newcomer
        const char* password;
        int32_t status;
        bool earlierLeave = false;  // the earlier members go before the newcomer's hello
    } cases[] = {
        {"accepted", 3, 0, "pw", 0},
        {"full", 2, 1, "pw", -1},
        {"wrong password", 3, 0, "pw2", -2},
        {"full and wrong password", 2, 1, "", -2},
        // Not too many members any more, but a slot the canvas has no layers for.
        {"slot beyond the canvas", 2, 1, "pw", -1, true},
    };
    // The reply is six ints: 10007, the status, width, height, member limit and layers per member;
    // only status 0 admits the newcomer and sends the layer states after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeIo caseIo;
        FrameEngine t(caseIo, [this] { return now; });
        RecordingHost w;
        EventStream states;
        states.Add(records::LayerVisible{2, true});
        states.Add(records::LayerOpacity{2, 128});
        w.layerStates = Bytes(states);
        SessionHandshake s(w, [this] { return now; });
        t.StartHost("HOST", "pw");
        s.StartHost({320, 240, c.maxMembers, 2}, "pw");
        ConnectionId next = 20;
        // Accept, Admit, JoinHandled and clearing the busy flag stand in for a finished join, so
        // each earlier member is admitted without its own handshake; their ids run from 20 up.
        for (int i = 0; i < c.earlierMembers; ++i) {
            ASSERT_TRUE(t.Accept(next, "127.0.0.9"));
            t.Admit(t.LastJoinedSlot());
            t.JoinHandled();
            t.SetJoinBusy(false);
            ++next;
        }
        ASSERT_TRUE(t.Accept(11, "127.0.0.2"));
        const int32_t slot = t.LastJoinedSlot();
        // The host draws meanwhile, a record longer than a frame: none of it may reach
        // the newcomer, ahead of its reply or after it.
        EventStream early;
        early.Add(records::ClearPolygon{0, std::vector<EventPoint>(1500, EventPoint{1, 2})});
        // Broadcasts only the first kMaxFramePayload bytes of the oversized record, leaving it cut
        // mid-record when the newcomer arrives.
        t.SendData(-1, early.Buffer().Memory(), kMaxFramePayload);
        s.TimerStep(t);
        s.TimerStep(t);  // no hello yet: step 0 waits
        EXPECT_EQ(s.Step(), 0);
        EXPECT_EQ(s.Phase(), SessionPhase::Joining);
        // In the last case the earlier member is gone, so the member count is under the limit, yet
        // slot 2 still has no layers on a 2-member canvas and the reply is still -1.
        if (c.earlierLeave)
            for (ConnectionId earlier = 20; earlier < next; ++earlier) t.ConnectionClosed(earlier);
        const auto hello = EncodeFrame(2, slot, 0, Hello("GUEST", c.password));
        t.Receive(11, hello.data(), int32_t(hello.size()));
        // Three steps: the hello is seen, the reply goes out, the join finishes.
        for (int i = 0; i < 3; ++i) s.TimerStep(t);

        const auto data = [&] {
            std::vector<std::string> d;
            for (const Frame& f : caseIo.Frames(11))
                if (f.header.kind == 0) {
                    // Every data frame to the newcomer must be addressed to its slot; a broadcast
                    // frame here would mean the cut record leaked through.
                    EXPECT_EQ(f.header.target, slot);
                    d.push_back(f.payload);
                }
            return d;
        }();
        ASSERT_GE(data.size(), 6u);
        std::string reply;
        // The reply may span several frames, so the first six are joined before comparing with the
        // 24 expected bytes.
        for (int i = 0; i < 6; ++i) reply += data[size_t(i)];
        EXPECT_EQ(reply, Ints({10007, c.status, 320, 240, c.maxMembers, 2}));
        const bool accepted = c.status == 0;
        EXPECT_EQ(t.IsMemberAdmitted(slot), accepted);
        EXPECT_EQ(s.Phase(), SessionPhase::Running);
        if (accepted) {
            ASSERT_EQ(data.size(), 7u);
            EXPECT_EQ(data[6], std::string(reinterpret_cast<const char*>(w.layerStates.data()),
                                           w.layerStates.size()));
            // For an accepted newcomer the first line notes the withheld remainder of the host's
            // cut record and the second its arrival with the current member count.
            ASSERT_EQ(w.log.size(), 3u);
            EXPECT_EQ(w.log[0], L"<GUEST には HOST の送信途中のレコードの残りを送りません>");
            EXPECT_EQ(w.log[1], L"GUEST(127.0.0.2) が入場。現在" +
                                    std::to_wstring(t.MemberCount()) + L"人。");
            EXPECT_FALSE(t.JoinBusy());
        } else {
            EXPECT_EQ(data.size(), 6u);
            for (const std::wstring& line : w.log) EXPECT_EQ(line.find(L"入場"), line.npos);
            // A refused newcomer keeps the join busy until kRefusedCloseDelayMs passes, so a
            // further connection cannot start a join meanwhile.
            EXPECT_TRUE(t.JoinBusy());  // while the refused newcomer is still there
            now += kRefusedCloseDelayMs;
            s.TimerStep(t);
            EXPECT_TRUE(caseIo.peers[11].closed);
            EXPECT_FALSE(t.JoinBusy());  // a retry gets its own reply
            // The leave is logged one step after the close, using the name the hello gave.
            s.TimerStep(t);
            ASSERT_FALSE(w.log.empty());
            EXPECT_EQ(w.log.back(),
                      L"<GUEST が退室 : 現在" + std::to_wstring(t.MemberCount()) + L"人>");
        }
        // The lobby hears of the connection when the members reach the limit less one.
        const bool joinedPosted = c.earlierMembers + 2 >= c.maxMembers - 1;
        EXPECT_EQ(!w.lobby.empty() && w.lobby[0] == kLobbyNetJoined, joinedPosted);
    }
}

// A connection that never sent a hello and then closes still ends the join, posts joined then left
// to the lobby, and is logged by its address.
TEST_F(HostSession, NewcomerThatLeavesMidJoinEndsTheJoinAndIsLogged) {
    Start(3);
    ASSERT_TRUE(transport.Accept(11, "127.0.0.2"));
    Period();
    EXPECT_EQ(session.Phase(), SessionPhase::Joining);
    transport.ConnectionClosed(11);
    Period();
    EXPECT_EQ(session.Phase(), SessionPhase::Running);
    EXPECT_EQ(windows.lobby, (std::vector<uint32_t>{kLobbyNetJoined, kLobbyNetLeft}));
    ASSERT_EQ(windows.log.size(), 1u);
    EXPECT_EQ(windows.log[0], L"<127.0.0.2 が退室 : 現在1人>");  // it had no name yet
}

// Two leaves and a newcomer reusing A's slot all land between two periods; each leave must still
// be logged under its own name, not C's.
TEST_F(HostSession, LeavesWithinOnePeriodAreEachLoggedWithTheirOwnName) {
    Start(4);
    for (ConnectionId connection : {11, 12}) {
        ASSERT_TRUE(transport.Accept(connection, "127.0.0.2"));
        const int32_t slot = transport.LastJoinedSlot();
        Send(connection, EncodeFrame(2, slot, 0, Hello(connection == 11 ? "A" : "B", "pw")));
        Period(3);
        ASSERT_TRUE(transport.IsMemberAdmitted(slot));
    }
    windows.log.clear();
    windows.lobby.clear();
    // A and B go, and C takes A's slot, all before the next period.
    transport.ConnectionClosed(11);
    transport.ConnectionClosed(12);
    ASSERT_TRUE(transport.Accept(13, "127.0.0.3"));
    // Slot 1 is free again after A left, so C gets it and the hello is addressed there.
    ASSERT_EQ(transport.LastJoinedSlot(), 1);
    Send(13, EncodeFrame(2, 1, 0, Hello("C", "pw")));
    Period(4);
    // Counts run 3 to 2 to 1 as A and B leave, then back to 2 when C arrives.
    const std::vector<std::wstring> log = {L"<A が退室 : 現在2人>", L"<B が退室 : 現在1人>",
                                           L"C(127.0.0.3) が入場。現在2人。", L""};
    EXPECT_EQ(windows.log, log);
    EXPECT_EQ(std::count(windows.lobby.begin(), windows.lobby.end(), kLobbyNetLeft), 2);
}

// The newcomer is admitted and then closes before the third step; the join must still end so the
// next Accept succeeds.
TEST_F(HostSession, AnAcceptedNewcomerThatGoesAtOnceDoesNotHoldUpTheNext) {
    Start(4);
    ASSERT_TRUE(transport.Accept(11, "127.0.0.2"));
    Send(11, EncodeFrame(2, 1, 0, Hello("A", "pw")));
    Period(2);  // the hello seen; then the reply
    ASSERT_TRUE(transport.IsMemberAdmitted(1));
    transport.ConnectionClosed(11);  // gone before step 2
    Period();
    EXPECT_FALSE(transport.JoinBusy());
    EXPECT_TRUE(transport.Accept(12, "127.0.0.3"));
    // Its arrival is logged, ahead of its leave.
    EXPECT_EQ(windows.log, (std::vector<std::wstring>{L"A(127.0.0.2) が入場。現在2人。", L"",
                                                      L"<A が退室 : 現在1人>"}));
}

// Without a hello the join stays open and further Accepts are refused until kHelloTimeoutMs
// passes; then the silent connection is closed and logged by its address.
TEST_F(HostSession, ASilentConnectionHoldsUpNeitherJoinsNorTheHostForLong) {
    Start(4);
    ASSERT_TRUE(transport.Accept(11, "127.0.0.2"));  // never says hello
    Period();
    EXPECT_EQ(session.Phase(), SessionPhase::Joining);
    EXPECT_FALSE(transport.Accept(12, "127.0.0.3"));  // during a join: refused, as ever
    now += kHelloTimeoutMs;
    Period();
    EXPECT_TRUE(io.peers[11].closed);
    ASSERT_TRUE(transport.Accept(13, "127.0.0.4"));
    Send(13, EncodeFrame(2, 1, 0, Hello("B", "pw")));
    Period(3);
    EXPECT_TRUE(transport.IsMemberAdmitted(1));
    EXPECT_EQ(session.Phase(), SessionPhase::Running);
    EXPECT_EQ(windows.log, (std::vector<std::wstring>{L"<127.0.0.2 が退室 : 現在1人>",
                                                      L"B(127.0.0.4) が入場。現在2人。", L""}));
}

// The member: the host's bytes as fixtures.
struct MemberCase {
    const char* name;
    std::string reply;  // bytes of the data frames from the host after the welcome
    int32_t welcomeSlot;
    bool closeAfter;  // the host closes after sending
    std::vector<std::wstring> log;
    bool built;
};

// Each case ends either built and Running with the host not ended, or not built, Idle and ended.
TEST(MemberSession, JoinTable) {
    const std::vector<std::wstring> ok = {L"<サーバ認識>", L"<キャンバス情報取得>",
                                          L"<レイヤ枚数: 2[枚/人]>", L"<接続完了>", L""};
    const std::wstring bad = L"<キャンバス情報が不正の為 切断>";
    const std::wstring cannot = L"<接続出来ません>";
    // Accepted at 3000x3000 with 4 members and 4 layers; refused at width 0, height 3001, 1
    // member, 5 layers, slot 2 of a 2-member canvas and status 7.
    const MemberCase cases[] = {
        {"accepted", Ints({10007, 0, 320, 240, 3, 2}), 1, false, ok, true},
        {"accepted, host gone after the reply", Ints({10007, 0, 320, 240, 3, 2}), 1, true, ok,
         true},
        {"accepted at the maxima",
         Ints({10007, 0, 3000, 3000, 4, 4}),
         3,
         false,
         {L"<サーバ認識>", L"<キャンバス情報取得>", L"<レイヤ枚数: 4[枚/人]>", L"<接続完了>", L""},
         true},
        {"full",
         Ints({10007, -1, 320, 240, 3, 2}),
         1,
         false,
         {L"<サーバ認識>", L"<満席の為 切断>"},
         false},
        {"bad password",
         Ints({10007, -2, 320, 240, 3, 2}),
         1,
         false,
         {L"<サーバ認識>", L"<パスワード認証失敗 切断>"},
         false},
        {"other version and full",
         Ints({10006, -1, 320, 240, 3, 2}),
         1,
         false,
         {L"<サーバ認識>", L"<異バージョンの為 切断>", L"<満席の為 切断>"},
         false},
        {"one member", Ints({10007, 0, 320, 240, 1, 2}), 1, false, {L"<サーバ認識>", bad}, false},
        {"five layers", Ints({10007, 0, 320, 240, 3, 5}), 1, false, {L"<サーバ認識>", bad}, false},
        {"width 0", Ints({10007, 0, 0, 240, 3, 2}), 1, false, {L"<サーバ認識>", bad}, false},
        {"height 3001", Ints({10007, 0, 320, 3001, 3, 2}), 1, false, {L"<サーバ認識>", bad}, false},
        {"slot beyond the canvas",
         Ints({10007, 0, 320, 240, 2, 2}),
         2,
         false,
         {L"<サーバ認識>", bad},
         false},
        {"unknown status",
         Ints({10007, 7, 320, 240, 3, 2}),
         1,
         false,
         {L"<サーバ認識>", bad},
         false},
        {"host gone before the reply is whole",
         Ints({10007, 0, 320}),
         1,
         true,
         {L"<サーバ認識>", cannot},
         false},
        {"host gone before its welcome", "", 0, true, {cannot}, false},
    };
    // Each case gets its own clock starting at 0, engine, io and host.
    for (const MemberCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeIo io;
        uint32_t now = 0;
        FrameEngine t(io, [&] { return now; });
        RecordingHost w;
        SessionHandshake s(w, [&] { return now; });
        t.StartClient(5, "GUEST", "pw");
        s.StartMember();
        t.Connected();
        std::vector<uint8_t> bytes;
        // The welcome is a kind 1 frame carrying the member's slot; the last case sends no welcome
        // and no reply at all.
        if (c.welcomeSlot > 0) bytes = EncodeFrame(1, 0, c.welcomeSlot, Ints({c.welcomeSlot}));
        // The reply cut into frames that do not follow its values.
        for (size_t pos = 0; pos < c.reply.size(); pos += 7) {
            const auto frame = EncodeFrame(0, 0, c.welcomeSlot, c.reply.substr(pos, 7));
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        t.Receive(5, bytes.data(), int32_t(bytes.size()));
        if (c.closeAfter) t.ConnectionClosed(5);
        // Stepping stops as soon as the handshake leaves Joining, with at most six periods.
        for (int i = 0; i < 6 && s.Phase() == SessionPhase::Joining; ++i) {
            now += 250;
            s.TimerStep(t);
        }
        EXPECT_EQ(w.log, c.log);
        EXPECT_EQ(w.built, c.built);
        EXPECT_EQ(w.ended, !c.built);
        EXPECT_EQ(s.Phase(), c.built ? SessionPhase::Running : SessionPhase::Idle);
        if (c.built && !c.closeAfter) {
            EXPECT_EQ(w.builtSlot, c.welcomeSlot);
            // Re-encodes the canvas the host was asked to build with and compares it with the
            // reply, so each field must have reached BuildCanvas unchanged.
            EXPECT_EQ(Ints({10007, 0, w.builtWith.width, w.builtWith.height, w.builtWith.maxMembers,
                            w.builtWith.layersPerMember}),
                      c.reply);
            // The hello went out once the welcome was read.
            const auto sent = io.Frames(5);
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent[0].header.kind, 2);
            EXPECT_EQ(sent[0].payload, Hello("GUEST", "pw"));
        }
    }
}

// Stepping every 250 ms from 0 up to kMemberJoinTimeoutMs inclusive logs nothing; only the step
// past it logs the failure and ends the session.
TEST(MemberSession, SilentHostTimesOut) {
    FakeIo io;
    uint32_t now = 0;
    FrameEngine t(io, [&] { return now; });
    RecordingHost w;
    SessionHandshake s(w, [&] { return now; });
    t.StartClient(5, "GUEST", "pw");
    s.StartMember();
    for (now = 0; now <= kMemberJoinTimeoutMs; now += 250) s.TimerStep(t);
    EXPECT_TRUE(w.log.empty());
    now += 250;
    s.TimerStep(t);
    EXPECT_EQ(w.log, std::vector<std::wstring>{L"<接続出来ません>"});
    EXPECT_TRUE(w.ended);
}

// Two thousand 4-byte records make 8000 bytes; a frame takes 1020 whole records, 4080 bytes, and
// 13 bytes round down to 12.
TEST(Exchange, FramesEndAtRecordBoundaries) {
    EventStream stream;
    for (int i = 0; i < 2000; ++i)
        stream.Add(records::LayerOpacity{1, i & 0xFF});  // 4-byte records
    const std::vector<uint8_t> all = Bytes(stream);
    const uint8_t* bytes = all.data();
    EXPECT_EQ(NextFrameLength(bytes, all.size()), 4080);  // 1020 whole records
    EXPECT_EQ(NextFrameLength(bytes, 13), 12);
    EXPECT_EQ(NextFrameLength(bytes, 3), 3);  // less than one record: what there is
    EXPECT_EQ(NextFrameLength(bytes, 0), 0);
    // A record longer than a frame is cut at the frame's size.
    EventStream big;
    std::vector<EventPoint> points(2000, EventPoint{1, 2});
    big.Add(records::ClearPolygon{0, points});
    big.Add(records::LayerOpacity{0, 1});
    const std::vector<uint8_t> bigBytes = Bytes(big);
    // A record longer than a frame yields a full 4080-byte frame rather than waiting for the
    // record's end.
    EXPECT_EQ(NextFrameLength(bigBytes.data(), bigBytes.size()), 4080);
    EXPECT_EQ(ReplayInterval(2), 8u);
    EXPECT_EQ(ReplayInterval(3), 4u);
    EXPECT_EQ(ReplayInterval(4), 2u);
    // One member still gives the same interval as two.
    EXPECT_EQ(ReplayInterval(1), 8u);  // never a division by zero
    EXPECT_EQ(SessionCaption(false, 120, 5400, 100), L"<Client> SEND:120 RECV:5400 SYNC:100[%]");
}

// Line breaks, tabs and DEL become spaces, text stops at a NUL, a trailing \x82 is dropped, and
// 4080 bytes pass whole.
TEST(Chat, HostileTextsAreShownOnOneLine) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"hi", "hi"},
        {"a\r\n<\x83\x54\x81\x5B\x83\x6F>", "a  <\x83\x54\x81\x5B\x83\x6F>"},
        {std::string("cut\0here", 8), "cut"},
        {"end\x82", "end"},
        {"\x82\n", " "},
        {"tab\there\x7F", "tab here "},
        {std::string(4080, 'x'), std::string(4080, 'x')},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CleanChatText(c.in), c.out) << c.in;
}

// Slot 1 says hello as GUEST and slot 2 as A; the list runs from the highest slot down and ends
// with the host marked by @.
TEST(Chat, MemberListHighestSlotFirstHostLast) {
    FakeIo io;
    FrameEngine t(io, [] { return 0u; });
    t.StartHost("HOST", "pw");
    for (ConnectionId connection : {11, 12}) {
        ASSERT_TRUE(t.Accept(connection, "127.0.0.2"));
        const int32_t slot = t.LastJoinedSlot();
        const auto hello = EncodeFrame(2, slot, 0, Hello(slot == 1 ? "GUEST" : "A", "pw"));
        t.Receive(connection, hello.data(), int32_t(hello.size()));
        // Clearing the busy flag lets the next Accept in without running the handshake's timer.
        t.SetJoinBusy(false);
    }
    EXPECT_EQ(MemberListLines(t), (std::vector<std::string>{"A", "GUEST", "@HOST"}));
}

}  // namespace
