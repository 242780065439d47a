#include "frame_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "frame_test_io.h"
#include "session_handshake.h"

using namespace brisolan::net;
using namespace brisolan::net::testing;

namespace {

std::string Bytes(std::initializer_list<uint8_t> list) {
    return std::string(list.begin(), list.end());
}

std::string Hello(const std::string& name, const std::string& password) {
    uint8_t block[kHelloSize];
    WriteTextField(name, block);
    WriteTextField(password, block + kTextFieldSize);
    return std::string(reinterpret_cast<char*>(block), kHelloSize);
}

std::string Int32(int32_t value) {
    uint8_t b[4];
    std::memcpy(b, &value, 4);  // the test machines are little-endian, as the wire is
    return std::string(reinterpret_cast<char*>(b), 4);
}

// A text carried in a whole record (a polygon fill whose vertex bytes are the text's,
// padded to whole vertices): the data a host gives a newcomer from a record on.
std::string Record(const std::string& text) {
    const size_t n = (text.size() + 3) / 4;
    std::string record = Bytes({0x30, 0x01, 0, 0, 0, 0, uint8_t(n), uint8_t(n >> 8)});
    record += text;
    record.resize(8 + 4 * n, '.');
    return record;
}

// A host with connections 11, 12, 13, ... joined as members 1, 2, 3, ...
struct HostFixture : ::testing::Test {
    FakeIo io;
    uint32_t now = 1000;
    FrameEngine host{io, [this] { return now; }};

    HostFixture() { host.StartHost("HOST", "pw"); }

    void Send(ConnectionId connection, const std::vector<uint8_t>& bytes) {
        host.Receive(connection, bytes.data(), int32_t(bytes.size()));
    }
    // Accepts connection from address, reads its hello and admits it.
    int32_t Join(ConnectionId connection, const std::string& address, const std::string& name) {
        EXPECT_TRUE(host.Accept(connection, address));
        const int32_t slot = host.LastJoinedSlot();
        Send(connection, EncodeFrame(2, slot, 0, Hello(name, "pw")));
        host.Admit(slot);
        host.SetJoinBusy(false);
        host.Flush();
        return slot;
    }
    void SendRecord(int32_t target, const std::string& text) {
        const std::string record = Record(text);
        host.SendData(target, reinterpret_cast<const uint8_t*>(record.data()),
                      int32_t(record.size()));
    }
    void TakeAll() {
        host.Flush();
        for (auto& [connection, peer] : io.peers) peer.sent.clear();
    }
};

TEST_F(HostFixture, NewcomerGetsItsWelcomeFirstAndNothingQueuedBeforeIt) {
    Join(11, "127.0.0.2", "A");
    io.peers[11].window = 0;  // A reads nothing for now
    host.SendData(-1, reinterpret_cast<const uint8_t*>("old"), 3);
    host.Flush();

    ASSERT_TRUE(host.Accept(12, "127.0.0.3"));
    host.Flush();
    const std::vector<Frame> frames = io.Frames(12);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].header.kind, 1);
    EXPECT_EQ(frames[0].header.sender, 0);
    EXPECT_EQ(frames[0].header.target, 2);
    EXPECT_EQ(frames[0].payload, Int32(2));
    EXPECT_EQ(frames[1].header.kind, 4);
    EXPECT_EQ(frames[1].header.target, -1);
    ASSERT_EQ(frames[1].payload.size(), size_t(kMemberListSize));
    const auto* list = reinterpret_cast<const uint8_t*>(frames[1].payload.data());
    EXPECT_EQ(ReadTextField(list), "HOST");
    EXPECT_EQ(ReadTextField(list + 16), "");
    EXPECT_EQ(ReadTextField(list + 32), "A");
    EXPECT_EQ(ReadTextField(list + 48), "127.0.0.2");
    EXPECT_EQ(ReadTextField(list + 80), "127.0.0.3");
    for (const Frame& frame : frames) EXPECT_NE(frame.payload, "old");
    EXPECT_EQ(host.MemberCount(), 3);
    EXPECT_EQ(host.PendingJoins(), 2);
}

TEST_F(HostFixture, SplitAndInterleavedFramesFromSeveralConnections) {
    Join(11, "127.0.0.2", "A");
    Join(12, "127.0.0.3", "B");
    Join(13, "127.0.0.4", "C");
    // A and B each send three data frames and a chat; C receives the relays.
    std::vector<uint8_t> streams[2];
    std::string expected[2];
    for (int member = 0; member < 2; ++member) {
        for (int i = 0; i < 3; ++i) {
            const std::string payload(size_t(100 * i + member + 1), char('a' + member * 3 + i));
            const auto frame = EncodeFrame(0, member + 1, -1, payload);
            streams[member].insert(streams[member].end(), frame.begin(), frame.end());
            expected[member] += payload;
        }
        const auto chat = EncodeFrame(5, member + 1, -1, "hi");
        streams[member].insert(streams[member].end(), chat.begin(), chat.end());
    }
    for (size_t chunk : {size_t(1), size_t(7), size_t(16), size_t(17), size_t(4096)}) {
        SCOPED_TRACE(chunk);
        TakeAll();
        size_t pos[2] = {0, 0};
        while (pos[0] < streams[0].size() || pos[1] < streams[1].size()) {
            for (int member = 0; member < 2; ++member) {
                const size_t n = std::min(chunk, streams[member].size() - pos[member]);
                host.Receive(11 + member, streams[member].data() + pos[member], int32_t(n));
                pos[member] += n;
            }
        }
        host.Flush();
        std::string relayed[2];
        for (const Frame& frame : io.Frames(13)) {
            ASSERT_TRUE(frame.header.sender == 1 || frame.header.sender == 2);
            if (frame.header.kind == 0) relayed[frame.header.sender - 1] += frame.payload;
        }
        for (int member = 0; member < 2; ++member) {
            EXPECT_EQ(relayed[member], expected[member]);
            std::string got(size_t(host.ReceivedSize(member + 1)), '\0');
            ASSERT_TRUE(host.ReadFrom(member + 1, reinterpret_cast<uint8_t*>(got.data()),
                                      int32_t(got.size())));
            EXPECT_EQ(got, expected[member]);
            EXPECT_EQ(host.TakeChatText(member + 1), "hi");
        }
        EXPECT_FALSE(io.peers[11].closed || io.peers[12].closed || io.peers[13].closed);
    }
}

TEST_F(HostFixture, RelayRulesForEveryoneOneMemberAndTheHost) {
    Join(11, "127.0.0.2", "A");
    Join(12, "127.0.0.3", "B");
    Join(13, "127.0.0.4", "C");
    // A member's data goes to every other member whatever its target (every peer
    // applies the same records: the host applies it too); other kinds go where
    // addressed.
    struct Case {
        int32_t kind, target;
        bool toA, toB, toC;
    } cases[] = {
        {0, -1, false, true, true},  {0, 3, false, true, true},    {0, 0, false, true, true},
        {5, -1, false, true, true},  {0, 1, false, true, true},    {6, -1, false, true, true},
        {6, 0, false, false, false}, {0, 99, false, true, true},   {0, 8, false, true, true},
        {5, 3, false, false, true},  {6, 99, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " target " << c.target);
        TakeAll();
        Send(11, EncodeFrame(c.kind, 1, c.target, "xyz"));
        host.Flush();
        const auto relayed = EncodeFrame(c.kind, 1, c.kind == 0 ? -1 : c.target, "xyz");
        const std::vector<uint8_t>* got[] = {&io.peers[11].sent, &io.peers[12].sent,
                                             &io.peers[13].sent};
        const bool want[] = {c.toA, c.toB, c.toC};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(*got[i] == relayed, want[i]) << "member " << i + 1;
        EXPECT_FALSE(io.peers[11].closed);
    }
    // Every data frame reached slot 1's buffer: what the host applies, each member gets.
    EXPECT_EQ(host.ReceivedSize(1), 6 * 3);
}

TEST_F(HostFixture, UnknownKindIsSkippedAndTheNextFrameStillParsed) {
    Join(11, "127.0.0.2", "A");
    Join(12, "127.0.0.3", "B");
    TakeAll();
    std::vector<uint8_t> bytes = EncodeFrame(6, 1, -1, "???");
    const auto data = EncodeFrame(0, 1, -1, "ok");
    bytes.insert(bytes.end(), data.begin(), data.end());
    Send(11, bytes);
    host.Flush();
    const auto frames = io.Frames(12);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].header.kind, 6);
    EXPECT_EQ(frames[1].payload, "ok");
    EXPECT_EQ(host.ReceivedSize(1), 2);
    EXPECT_FALSE(io.peers[11].closed);
}

TEST_F(HostFixture, HostileFramesCloseOnlyTheOffender) {
    struct Case {
        const char* name;
        FrameHeader header;
        bool closes;
    } cases[] = {
        {"length -1", {0, 1, -1, -1}, true},
        {"length 5000", {0, 1, -1, 5000}, true},
        {"length 0x7FFFFFFF", {0, 1, -1, 0x7FFFFFFF}, true},
        {"sender 9", {0, 9, -1, 0}, true},
        {"sender 8", {0, 8, -1, 0}, true},
        {"sender of another member", {0, 2, -1, 0}, true},
        {"sender host", {5, 0, -1, 0}, true},
        {"member list from a client", {4, 1, -1, 0}, true},
        {"welcome from a client", {1, 1, 2, 4}, true},
        {"keep-alive from a client", {3, 1, -1, 4}, true},
        {"target 99", {0, 1, 99, 0}, false},
        {"length 4080", {0, 1, -1, kMaxFramePayload}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeIo caseIo;
        FrameEngine engine(caseIo, [] { return 0u; });
        engine.StartHost("HOST", "pw");
        std::vector<std::string> log;
        engine.SetOnError([&](const std::string& line) { log.push_back(line); });
        ASSERT_TRUE(engine.Accept(11, "127.0.0.2"));
        engine.SetJoinBusy(false);
        ASSERT_TRUE(engine.Accept(12, "127.0.0.3"));
        engine.Admit(1);
        engine.Admit(2);
        engine.Flush();
        caseIo.peers[12].sent.clear();

        const bool whole = !c.closes || c.header.length == 4;  // the payload follows
        std::vector<uint8_t> bytes(kFrameHeaderSize + (whole ? size_t(c.header.length) : 0), 0);
        WriteFrameHeader(c.header, bytes.data());
        const auto after = EncodeFrame(0, 1, -1, "after");
        bytes.insert(bytes.end(), after.begin(), after.end());
        engine.Receive(11, bytes.data(), int32_t(bytes.size()));
        engine.Flush();

        EXPECT_EQ(caseIo.peers[11].closed, c.closes);
        EXPECT_EQ(engine.IsMemberActive(1), !c.closes);
        EXPECT_EQ(engine.MemberCount(), c.closes ? 2 : 3);
        ASSERT_EQ(log.size(), c.closes ? 1u : 0u);
        // One line in the log's language, naming the member as its leave line does
        // (by its address: it said no hello).
        if (c.closes) {
            EXPECT_EQ(log[0].rfind("<127.0.0.2 を切断しました: ", 0), 0u) << log[0];
        }
        EXPECT_FALSE(caseIo.peers[12].closed);
        // B sees the host's member list, A's valid frames while A stays, nothing else.
        const bool relayed = !c.closes && c.header.target == -1;
        std::vector<std::string> data;
        std::vector<int32_t> kinds;
        for (const Frame& frame : caseIo.Frames(12)) {
            kinds.push_back(frame.header.kind);
            if (frame.header.kind == 0) data.push_back(frame.payload);
            EXPECT_EQ(frame.header.sender, frame.header.kind == 0 ? 1 : 0);
        }
        if (c.closes) {
            EXPECT_EQ(kinds, std::vector<int32_t>{4});
        } else {
            std::vector<std::string> want = {"after"};
            if (relayed) want.insert(want.begin(), std::string(size_t(c.header.length), '\0'));
            EXPECT_EQ(data, want);
        }
    }
}

TEST_F(HostFixture, NewcomerBeforeAdmissionGetsOnlyWhatIsAddressedToItAndIsNotHeard) {
    Join(11, "127.0.0.2", "A");
    ASSERT_TRUE(host.Accept(12, "127.0.0.3"));  // B, slot 2, not admitted
    int chats = 0;
    host.SetOnChat([&] { ++chats; });
    TakeAll();
    // B is blocked: what is queued before its admission must not reach it afterwards.
    io.peers[12].window = 0;
    SendRecord(-1, "host-early");
    Send(11, EncodeFrame(0, 1, -1, Record("a-early")));
    Send(11, EncodeFrame(5, 1, -1, "a-chat"));
    Send(11, EncodeFrame(0, 1, 2, Record("a-to-b")));  // a member's data is everyone's
    // B talks before it is admitted: its hello counts, nothing else goes anywhere.
    Send(12, EncodeFrame(0, 2, -1, Record("b-data")));
    Send(12, EncodeFrame(5, 2, -1, "b-chat"));
    Send(12, EncodeFrame(6, 2, -1, "b-odd"));
    Send(12, EncodeFrame(2, 2, 0, Hello("B", "guess")));
    Send(12, EncodeFrame(2, 2, 0, Hello("B", "pw")));  // a second hello changes nothing
    EXPECT_TRUE(host.HelloReceived(2));
    EXPECT_EQ(host.GetMemberPassword(2), "guess");
    EXPECT_EQ(host.ReceivedSize(2), 0);
    EXPECT_EQ(host.TakeChatText(2), "");
    EXPECT_EQ(chats, 1);  // A's
    host.Flush();
    for (const Frame& frame : io.Take(11)) {
        EXPECT_NE(frame.header.sender, 2) << frame.payload;
    }
    now += 10;
    host.SendData(2, reinterpret_cast<const uint8_t*>("reply"), 5);
    host.Admit(2);
    SendRecord(-1, "host-late");
    Send(11, EncodeFrame(0, 1, -1, Record("a-late")));
    Send(12, EncodeFrame(0, 2, -1, Record("b-late")));
    io.peers[12].window = -1;
    host.Flush();

    std::vector<std::string> dataToB;
    for (const Frame& frame : io.Frames(12)) {
        if (frame.header.kind == 0) dataToB.push_back(frame.payload);
        EXPECT_TRUE(frame.header.kind == 0 || frame.header.kind == 4) << frame.header.kind;
    }
    EXPECT_EQ(dataToB, (std::vector<std::string>{"reply", Record("host-late"), Record("a-late")}));
    std::vector<std::string> fromB;
    for (const Frame& frame : io.Take(11))
        if (frame.header.sender == 2) fromB.push_back(frame.payload);
    EXPECT_EQ(fromB, std::vector<std::string>{Record("b-late")});
    EXPECT_EQ(host.ReceivedSize(2), int32_t(Record("b-late").size()));
}

TEST_F(HostFixture, SilentAndRefusedNewcomersAreClosedOnTime) {
    Join(11, "127.0.0.2", "A");
    ASSERT_TRUE(host.Accept(12, "127.0.0.3"));  // never says hello
    // Closed after three seconds (a join waits for it no longer), not a moment before.
    now += 2999;
    host.Flush();
    EXPECT_FALSE(io.peers[12].closed);
    now += 1;
    host.Flush();
    EXPECT_TRUE(io.peers[12].closed);
    EXPECT_FALSE(host.IsMemberActive(2));
    EXPECT_EQ(host.PendingLeaves(), 1);
    // Its join is over with it: the next newcomer is let in at once.
    EXPECT_FALSE(host.JoinBusy());
    ASSERT_TRUE(host.Accept(13, "127.0.0.4"));
    Send(13, EncodeFrame(2, 2, 0, Hello("C", "wrong")));
    host.SendData(2, reinterpret_cast<const uint8_t*>("refusal"), 7);
    host.Refuse(2);
    host.Admit(2);  // too late: a refused newcomer stays out
    host.SendData(-1, reinterpret_cast<const uint8_t*>("after"), 5);
    now += kRefusedCloseDelayMs - 1;
    host.Flush();
    EXPECT_FALSE(io.peers[13].closed);
    std::vector<std::string> data;
    for (const Frame& frame : io.Frames(13))
        if (frame.header.kind == 0) data.push_back(frame.payload);
    EXPECT_EQ(data, std::vector<std::string>{"refusal"});
    now += 1;
    host.Flush();
    EXPECT_TRUE(io.peers[13].closed);
    EXPECT_TRUE(host.IsMemberActive(1));
    EXPECT_FALSE(io.peers[11].closed);
    EXPECT_EQ(io.doubleCloses, 0);
    // The refused join ended with its connection: a retry gets its own answer.
    EXPECT_FALSE(host.JoinBusy());
    EXPECT_TRUE(host.Accept(14, "127.0.0.4"));
}

TEST_F(HostFixture, LeaveIsMatchedBySocketNotAddress) {
    Join(11, "127.0.0.1", "A");
    Join(12, "127.0.0.1", "B");
    host.ConnectionClosed(11);
    EXPECT_FALSE(host.IsMemberActive(1));
    EXPECT_TRUE(host.IsMemberActive(2));
    EXPECT_EQ(host.MemberCount(), 2);
    EXPECT_EQ(host.PendingLeaves(), 1);
    // A stale close or data for the gone socket changes nothing.
    host.ConnectionClosed(11);
    Send(11, EncodeFrame(0, 1, -1, "late"));
    EXPECT_EQ(host.MemberCount(), 2);
    EXPECT_EQ(host.PendingLeaves(), 1);
    EXPECT_EQ(host.ReceivedSize(1), 0);
    // The newcomer takes the freed slot; the leave still tells who went.
    EXPECT_EQ(Join(13, "127.0.0.1", "C"), 1);
    EXPECT_EQ(host.GetMemberName(1), "C");
    LeaveEvent leave;
    ASSERT_TRUE(host.TakeLeave(&leave));
    EXPECT_EQ(leave.slot, 1);
    EXPECT_EQ(leave.name, "A");
    EXPECT_EQ(leave.address, "127.0.0.1");
    EXPECT_EQ(leave.memberCount, 2);
    EXPECT_FALSE(host.TakeLeave(&leave));
    EXPECT_EQ(host.PendingLeaves(), 0);
}

TEST_F(HostFixture, NamelessMemberIsNamedSoEveryClientCountsIt) {
    Join(11, "127.0.0.2", "A");
    Join(12, "127.0.0.3", "");
    Join(13, "127.0.0.4", std::string("\0hidden", 7));  // empty up to its first zero
    EXPECT_EQ(host.GetMemberName(2), "GUEST2");
    EXPECT_EQ(host.GetMemberName(3), "GUEST3");
    // A, a client, reads the host's last member list: both are members whose data it plays.
    std::vector<uint8_t> lastList;
    for (const Frame& frame : io.Frames(11))
        if (frame.header.kind == 4) lastList = EncodeFrame(4, 0, -1, frame.payload);
    ASSERT_FALSE(lastList.empty());
    FakeIo clientIo;
    FrameEngine client(clientIo, [] { return 0u; });
    client.StartClient(5, "A", "pw");
    const auto welcome = EncodeFrame(1, 0, 1, Int32(1));
    client.Receive(5, welcome.data(), int32_t(welcome.size()));
    client.Receive(5, lastList.data(), int32_t(lastList.size()));
    EXPECT_EQ(client.MemberCount(), 4);
    EXPECT_TRUE(client.IsMemberActive(2));
    EXPECT_TRUE(client.IsMemberActive(3));
    EXPECT_EQ(MemberListLines(client),
              (std::vector<std::string>{"GUEST3", "GUEST2", "A", "@HOST"}));
}

TEST_F(HostFixture, RefusalsAtEightMembersAndDuringAJoin) {
    for (int i = 0; i < 7; ++i) Join(11 + i, "127.0.0.2", "M");
    EXPECT_EQ(host.MemberCount(), 8);
    TakeAll();
    EXPECT_FALSE(host.Accept(30, "127.0.0.3"));
    EXPECT_TRUE(io.peers[30].closed);
    EXPECT_TRUE(io.peers[30].sent.empty());
    EXPECT_EQ(host.MemberCount(), 8);
    EXPECT_EQ(host.PendingJoins(), 7);

    host.ConnectionClosed(13);
    ASSERT_TRUE(host.Accept(31, "127.0.0.3"));  // join busy from here
    now += kJoinTimeoutMs;
    host.ConnectionClosed(14);
    EXPECT_FALSE(host.Accept(32, "127.0.0.3"));
    EXPECT_TRUE(io.peers[32].closed);
    EXPECT_TRUE(io.peers[32].sent.empty());
    EXPECT_EQ(host.MemberCount(), 7);
    EXPECT_EQ(host.PendingJoins(), 8);
    now += 1;  // the earlier join is now older than the timeout
    EXPECT_TRUE(host.Accept(33, "127.0.0.3"));
    EXPECT_EQ(io.doubleCloses, 0);
}

TEST(HostSlowReader, GetsEveryByteInOrderThenIsClosedPastTheCap) {
    for (int32_t slow : {1, 2}) {
        SCOPED_TRACE(slow);
        FakeIo io;
        FrameEngine host(io, [] { return 0u; });
        host.StartHost("HOST", "pw");
        for (ConnectionId connection : {11, 12}) {
            ASSERT_TRUE(host.Accept(connection, "127.0.0.2"));
            host.Admit(host.LastJoinedSlot());
            host.SetJoinBusy(false);
        }
        host.Flush();
        io.peers[11].sent.clear();
        io.peers[12].sent.clear();
        const int32_t sender = 3 - slow;
        const ConnectionId reader = 10 + slow, writer = 10 + sender;
        auto send = [&](const std::vector<uint8_t>& frame) {
            host.Receive(writer, frame.data(), int32_t(frame.size()));
            std::vector<uint8_t> drained(static_cast<size_t>(host.ReceivedSize(sender)));
            host.ReadFrom(sender, drained.data(), int32_t(drained.size()));
            host.Flush();
        };
        std::vector<uint8_t> expected;
        io.peers[reader].window = 1000;  // takes part of a frame per send
        for (int i = 0; i < 50; ++i) {
            const auto frame = EncodeFrame(0, sender, -1, std::string(3000, char(i)));
            expected.insert(expected.end(), frame.begin(), frame.end());
            send(frame);
            io.peers[reader].window = (i % 3 == 0) ? 0 : 1000 + i;  // blocks now and then
        }
        io.peers[reader].window = -1;
        host.Flush();
        EXPECT_EQ(io.peers[reader].sent, expected);
        EXPECT_EQ(host.QueuedBytes(), 0);

        // The reader stops: the writer's stream piles up until the reader is closed.
        io.peers[reader].window = 0;
        const auto frame = EncodeFrame(0, sender, -1, std::string(4000, 'x'));
        for (int i = 0; i < 2500 && !io.peers[reader].closed; ++i) send(frame);
        EXPECT_TRUE(io.peers[reader].closed);
        EXPECT_FALSE(io.peers[writer].closed);
        EXPECT_LE(host.QueuedBytes(), kMaxSendBacklog + 2 * 4096);
    }
}

TEST_F(HostFixture, TenMegabyteFloodIsCapped) {
    Join(11, "127.0.0.2", "A");
    Join(12, "127.0.0.3", "B");
    std::vector<std::string> log;
    host.SetOnError([&](const std::string& line) { log.push_back(line); });
    const auto frame = EncodeFrame(0, 1, 1, std::string(4080, 'f'));  // to its own slot
    int64_t sent = 0;
    while (sent < 10 << 20 && !io.peers[11].closed) {
        Send(11, frame);
        host.Flush();
        sent += int64_t(frame.size());
        EXPECT_LE(host.ReceivedSize(1), kMaxReceiveBacklog);
        EXPECT_LE(host.QueuedBytes(), 64 << 10);
    }
    EXPECT_TRUE(io.peers[11].closed);
    EXPECT_FALSE(io.peers[12].closed);
    EXPECT_EQ(host.MemberCount(), 2);
    EXPECT_EQ(log,
              std::vector<std::string>{"<A (127.0.0.2) を切断しました: 読み切れない量のデータ>"});
    // B got exactly what the host kept to apply: the frame past the cap went to nobody.
    int64_t relayed = 0;
    for (const Frame& f : io.Frames(12))
        if (f.header.kind == 0 && f.header.sender == 1) relayed += int64_t(f.payload.size());
    EXPECT_EQ(relayed, host.ReceivedTotal(1));
    EXPECT_EQ(relayed, kMaxReceiveBacklog / 4080 * 4080);
}

TEST_F(HostFixture, KeepAliveOnlyAfterTheFirstHelloThenEveryInterval) {
    ASSERT_TRUE(host.Accept(11, "127.0.0.2"));
    now += 1000;
    TakeAll();
    EXPECT_TRUE(io.Frames(11).empty());  // no hello yet

    Send(11, EncodeFrame(2, 1, 0, Hello("A", "pw")));
    EXPECT_TRUE(host.LoggedIn());
    const uint32_t start = now;
    std::vector<uint32_t> times;
    for (now = start; now <= start + 3 * kKeepAliveIntervalMs + 2000; now += 1000) {
        host.Flush();
        for (const Frame& frame : io.Take(11)) {
            if (frame.header.kind != 3) continue;
            times.push_back(now - start);
            EXPECT_EQ(frame.header.target, -1);
            EXPECT_EQ(frame.payload, Int32(0));
        }
    }
    // The first comes once more than 30 s have passed since the host started, then
    // every time more than 30 s have passed again.
    EXPECT_EQ(times, (std::vector<uint32_t>{30000, 61000, 92000}));
}

TEST_F(HostFixture, HelloStoresTextsAndBroadcastsTheList) {
    ASSERT_TRUE(host.Accept(11, "127.0.0.2"));
    int changes = 0;
    host.SetOnChange([&] { ++changes; });
    TakeAll();
    Send(11, EncodeFrame(2, 1, 0, Hello("GUEST", "secret")));
    EXPECT_EQ(host.GetMemberName(1), "GUEST");
    EXPECT_EQ(host.GetMemberPassword(1), "secret");
    EXPECT_EQ(changes, 1);
    host.Flush();
    const auto frames = io.Frames(11);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].header.kind, 4);
    // A hello of the wrong size or to another target is skipped, and never relayed.
    Send(11, EncodeFrame(2, 1, 0, "short"));
    Send(11, EncodeFrame(2, 1, -1, Hello("X", "y")));
    EXPECT_EQ(host.GetMemberName(1), "GUEST");
    EXPECT_FALSE(io.peers[11].closed);
}

// What the session reads of a slot, occupant by occupant: each one's bytes, then
// the name its end gave ("" for the bytes of the occupant still there).
std::vector<std::pair<std::string, std::string>> ReadOccupants(FrameEngine& engine, int32_t slot) {
    std::vector<std::pair<std::string, std::string>> occupants;
    for (;;) {
        std::string bytes(size_t(engine.ReceivedSize(slot)), '\0');
        engine.ReadFrom(slot, reinterpret_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()));
        std::string name;
        const bool ended = engine.TakeOccupantEnd(slot, &name);
        if (!bytes.empty() || ended) occupants.emplace_back(bytes, ended ? name : "");
        if (!ended) return occupants;
    }
}

TEST_F(HostFixture, AMembersDataOutlivesItsLeaveAndTheNextOccupantOfItsSlot) {
    Join(11, "127.0.0.2", "A");
    Send(11, EncodeFrame(0, 1, -1, "a1"));
    Send(11, EncodeFrame(0, 1, -1, "a2"));
    // The connection ends inside a frame: that frame never arrived.
    const auto cut = EncodeFrame(0, 1, -1, "lost");
    host.Receive(11, cut.data(), 18);
    host.ConnectionClosed(11);
    // Before the session reads anything, a silent newcomer comes and goes, and C takes
    // the slot.
    ASSERT_TRUE(host.Accept(12, "127.0.0.3"));
    host.ConnectionClosed(12);
    EXPECT_EQ(Join(13, "127.0.0.4", "C"), 1);
    Send(13, EncodeFrame(0, 1, -1, "c1"));
    using Occupants = std::vector<std::pair<std::string, std::string>>;
    // (The silent one sent nothing: its end is A's.)
    EXPECT_EQ(ReadOccupants(host, 1), (Occupants{{"a1a2", "A"}, {"c1", ""}}));
    host.ConnectionClosed(13);
    EXPECT_EQ(ReadOccupants(host, 1), (Occupants{{"", "C"}}));
}

// A member whose stream went out of step leaves; the next occupant of its slot is in
// step from its first byte: a newcomer admitted after that gets its drawing.
TEST_F(HostFixture, AStreamOutOfStepEndsWithItsOccupant) {
    Join(11, "127.0.0.2", "A");
    Send(11, EncodeFrame(0, 1, -1, Record("a1") + "zz"));  // no record after a1
    host.ConnectionClosed(11);
    EXPECT_EQ(Join(12, "127.0.0.3", "M"), 1);
    Send(12, EncodeFrame(0, 1, -1, Record("m1")));
    EXPECT_EQ(Join(13, "127.0.0.4", "N"), 2);
    Send(12, EncodeFrame(0, 1, -1, Record("m2")));
    host.Flush();
    std::string fromM;
    for (const Frame& frame : io.Frames(13))
        if (frame.header.kind == 0 && frame.header.sender == 1) fromM += frame.payload;
    EXPECT_EQ(fromM, Record("m2"));
}

// A stroke record of n further points (27 + 6n bytes).
std::string Stroke(uint16_t n) {
    std::string record(27 + 6 * size_t(n), 's');
    record[0] = record[1] = 0;
    record[25] = char(n & 0xFF);
    record[26] = char(n >> 8);
    return record;
}

// Each stream reaches a newcomer from its next record on, whatever state it was in at
// the admission: the host's own and A's inside records (A's length not even known
// yet: ten bytes of a stroke head), B's inside a record B leaves without finishing,
// C's out of step (after the parameter: bytes that are no record, or a record no
// canvas applies from a member). The withheld rest ends inside a frame, which reaches
// the newcomer cut at the record's end under a shorter header, while the other
// members get every frame as it was sent; the next occupants of B's and C's slots
// reach it from their first byte.
struct NewcomerStreams : HostFixture, ::testing::WithParamInterface<std::string> {};
INSTANTIATE_TEST_SUITE_P(OutOfStep, NewcomerStreams,
                         ::testing::Values(std::string("zz"), std::string("\xFF\xFF", 2),
                                           std::string("\x08\x02\x40\x00\x30\x00", 6)),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return std::string(info.index == 0   ? "NoRecord"
                                                : info.index == 1 ? "EndRecord"
                                                                  : "NewPaperAlt");
                         });
TEST_P(NewcomerStreams, EachFromItsNextRecord) {
    Join(11, "127.0.0.2", "A");
    Join(12, "127.0.0.3", "B");
    Join(13, "127.0.0.4", "C");
    const std::string hostStream = Record(std::string(6000, 'h')) + Record("h2");
    const std::string aStream = Stroke(700) + Record("a2");
    const std::string bLong = Record(std::string(6000, 'b'));
    auto hostData = [&](const std::string& bytes) {
        host.SendData(-1, reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
    };
    hostData(hostStream.substr(0, 4080));
    Send(11, EncodeFrame(0, 1, -1, aStream.substr(0, 10)));
    Send(12, EncodeFrame(0, 2, -1, bLong.substr(0, 4080)));
    Send(13, EncodeFrame(0, 3, -1, Record("c1") + GetParam()));  // C goes out of step
    TakeAll();

    ASSERT_TRUE(host.Accept(14, "127.0.0.5"));
    Send(14, EncodeFrame(2, 4, 0, Hello("N", "pw")));
    const FrameEngine::HeldBack held = host.Admit(4);
    EXPECT_EQ(held.recordRest, 0b0111);
    EXPECT_EQ(held.outOfStep, 0b1000);
    host.SetJoinBusy(false);
    io.peers[14].window = 5;  // N takes five bytes a send: cut frames go out in pieces

    hostData(hostStream.substr(4080));  // the rest and the next record in one frame
    for (size_t at = 10; at < aStream.size(); at += 1000)
        Send(11, EncodeFrame(0, 1, -1, aStream.substr(at, 1000)));
    Send(12, EncodeFrame(0, 2, -1, bLong.substr(4080, 100)));
    host.ConnectionClosed(12);
    EXPECT_EQ(Join(15, "127.0.0.6", "D"), 2);
    Send(15, EncodeFrame(0, 2, -1, Record("d1")));
    Send(13, EncodeFrame(0, 3, -1, Record("c2")));
    host.ConnectionClosed(13);
    EXPECT_EQ(Join(16, "127.0.0.7", "E"), 3);
    Send(16, EncodeFrame(0, 3, -1, Record("e1")));
    host.Flush();

    std::map<int32_t, std::string> toNewcomer;
    for (const Frame& frame : io.Frames(14))
        if (frame.header.kind == 0) toNewcomer[frame.header.sender] += frame.payload;
    EXPECT_EQ(toNewcomer,
              (std::map<int32_t, std::string>{
                  {0, Record("h2")}, {1, Record("a2")}, {2, Record("d1")}, {3, Record("e1")}}));
    std::vector<std::string> hostToA;
    for (const Frame& frame : io.Frames(11))
        if (frame.header.kind == 0 && frame.header.sender == 0) hostToA.push_back(frame.payload);
    EXPECT_EQ(hostToA, std::vector<std::string>{hostStream.substr(4080)});
}

TEST(FrameEngineClient, MembersEndWhereTheHostsListDropsThem) {
    FakeIo io;
    FrameEngine client(io, [] { return 0u; });
    client.StartClient(5, "A", "pw");
    auto receive = [&](const std::vector<uint8_t>& bytes) {
        client.Receive(5, bytes.data(), int32_t(bytes.size()));
    };
    auto list = [&](const char* second) {
        uint8_t entries[kMemberListSize] = {};
        WriteTextField("HOST", entries);
        WriteTextField("A", entries + 32);
        WriteTextField(second, entries + 64);
        receive(
            EncodeFrame(4, 0, -1, std::string(reinterpret_cast<char*>(entries), kMemberListSize)));
    };
    receive(EncodeFrame(1, 0, 1, Int32(1)));
    list("B");
    receive(EncodeFrame(0, 2, -1, "b1"));
    list("");  // B left
    list("C");
    receive(EncodeFrame(0, 2, -1, "c1"));
    list("D");  // C replaced by D under its number: C ended too
    receive(EncodeFrame(0, 2, -1, "d1"));
    using Occupants = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ReadOccupants(client, 2), (Occupants{{"b1", "B"}, {"c1", "C"}, {"d1", ""}}));

    // D sends more than the host keeps unread (a replay behind the host's): a member
    // keeps all of what the host relays. Past what the host can have relayed it
    // trusts the host no longer.
    std::vector<std::string> errors;
    client.SetOnError([&](const std::string& line) { errors.push_back(line); });
    const auto frame = EncodeFrame(0, 2, -1, std::string(4000, 'x'));
    const int32_t burst = int32_t(kMaxReceiveBacklog / 4000 + 100);
    for (int i = 0; i < burst; ++i) receive(frame);
    EXPECT_EQ(client.State(), TransportState::Running);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(client.ReceivedSize(2), burst * 4000);
    // Read in part, as a replay does: room for as much again.
    std::vector<uint8_t> drained(size_t(burst) * 4000);
    ASSERT_TRUE(client.ReadFrom(2, drained.data(), 4000 * 100));
    for (int i = 0; i < burst + 1000 && client.State() == TransportState::Running; ++i)
        receive(frame);
    EXPECT_EQ(client.State(), TransportState::Closed);
    EXPECT_TRUE(io.peers[5].closed);
    EXPECT_EQ(errors,
              std::vector<std::string>{"<サーバとの接続を切断しました: 読み切れない量のデータ>"});
    EXPECT_LE(client.ReceivedSize(2), kMaxRelayedBacklog);
    EXPECT_GT(client.ReceivedSize(2), kMaxRelayedBacklog - 4000);
}

TEST(FrameEngineClient, WelcomeHelloListAndHostLoss) {
    FakeIo io;
    FrameEngine client(io, [] { return 0u; });
    client.StartClient(5, "ゲスト名前長いテキスト", "pw");
    EXPECT_EQ(client.State(), TransportState::Joining);
    EXPECT_EQ(client.SendData(-1, reinterpret_cast<const uint8_t*>("x"), 1), 0);

    auto receive = [&](const std::vector<uint8_t>& bytes) {
        client.Receive(5, bytes.data(), int32_t(bytes.size()));
    };
    receive(EncodeFrame(1, 0, 9, Int32(9)));  // out of range: ignored
    receive(EncodeFrame(1, 0, 8, Int32(8)));
    receive(EncodeFrame(1, 2, 3, Int32(3)));  // not from the host: ignored
    EXPECT_FALSE(client.LoggedIn());
    receive(EncodeFrame(1, 0, 3, Int32(3)));
    client.Connected();  // a late connect event keeps the state the welcome set
    EXPECT_EQ(client.State(), TransportState::Running);
    EXPECT_EQ(client.MemberId(), 3);
    receive(EncodeFrame(1, 0, 2, Int32(2)));  // a second welcome changes nothing
    EXPECT_EQ(client.MemberId(), 3);
    client.Flush();
    const auto frames = io.Take(5);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].header.kind, 2);
    EXPECT_EQ(frames[0].header.sender, 3);
    EXPECT_EQ(frames[0].header.target, 0);
    // The CP932 name is cut at a character boundary within 15 bytes, the field zero-ended.
    const std::string name =
        ReadTextField(reinterpret_cast<const uint8_t*>(frames[0].payload.data()));
    EXPECT_LE(name.size(), 15u);
    EXPECT_EQ(name, CutToTextField("ゲスト名前長いテキスト"));
    EXPECT_EQ(ReadTextField(reinterpret_cast<const uint8_t*>(frames[0].payload.data()) + 16), "pw");

    uint8_t list[kMemberListSize] = {};
    WriteTextField("HOST", list);
    WriteTextField("B", list + 64);
    WriteTextField("127.0.0.3", list + 80);
    receive(EncodeFrame(4, 0, -1, std::string(reinterpret_cast<char*>(list), 100)));  // short
    EXPECT_EQ(client.MemberCount(), 0);
    receive(EncodeFrame(4, 0, -1, std::string(reinterpret_cast<char*>(list), kMemberListSize)));
    EXPECT_EQ(client.MemberCount(), 2);
    EXPECT_TRUE(client.IsMemberActive(2));
    EXPECT_EQ(client.GetMemberAddress(2), "127.0.0.3");

    int chats = 0;
    client.SetOnChat([&] { ++chats; });
    for (int32_t sender : {9, 8}) {  // out of range: dropped
        receive(EncodeFrame(0, sender, -1, "bad"));
        receive(EncodeFrame(5, sender, -1, "bad"));
    }
    EXPECT_EQ(chats, 0);
    receive(EncodeFrame(0, 2, -1, "ok"));
    EXPECT_EQ(client.ReceivedSize(2), 2);
    uint8_t buffer[8];
    EXPECT_FALSE(client.ReadFrom(2, buffer, 3));
    EXPECT_EQ(client.ReceivedSize(2), 2);

    client.SendChat("");
    client.Flush();
    const auto chat = io.Take(5);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].header.kind, 5);
    EXPECT_EQ(chat[0].header.length, 0);

    std::vector<uint8_t> bad(16, 0);
    WriteFrameHeader({0, 0, -1, -1}, bad.data());
    receive(bad);
    EXPECT_EQ(client.State(), TransportState::Closed);
    EXPECT_TRUE(io.peers[5].closed);
    client.ConnectionClosed(5);  // the close event of the socket already closed
    EXPECT_EQ(io.doubleCloses, 0);
}

TEST(FrameEngineClient, ClosedAndFailedConnections) {
    FakeIo io;
    FrameEngine client(io, [] { return 0u; });
    client.StartClient(5, "A", "");
    client.ConnectFailed();
    EXPECT_EQ(client.State(), TransportState::Failed);
    EXPECT_TRUE(io.peers[5].closed);

    client.StartClient(6, "A", "");
    const auto welcome = EncodeFrame(1, 0, 1, Int32(1));
    client.Receive(6, welcome.data(), int32_t(welcome.size()));
    client.ConnectionClosed(6);
    EXPECT_EQ(client.State(), TransportState::Closed);
    EXPECT_FALSE(io.peers[6].closed);  // the platform closes a socket its peer closed
}

TEST(TextField, CutsAtCharacterBoundaries) {
    EXPECT_EQ(CutToTextField("abcdefghijklmnopq"), "abcdefghijklmno");
    EXPECT_EQ(CutToTextField(Bytes({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
                                    'n', 0x82, 0xA0})),
              "abcdefghijklmn");
    EXPECT_EQ(CutToTextField(Bytes({'a', 0x82})), "a");  // a lone lead byte at the end
    uint8_t field[16];
    std::memset(field, 'z', 16);
    EXPECT_EQ(ReadTextField(field), std::string(16, 'z'));  // no zero: 16 bytes at most
}

}  // namespace
