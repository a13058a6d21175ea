#include "daemon/diagnostics/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "daemon/diagnostics/standard_output.h"

namespace {

// Captures what the trace writes; every piece is expected to be one whole line.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    merl::daemon::resetTrace();
    merl::daemon::setTraceThreadId([] { return 0x1A2Bul; });
    merl::daemon::setStandardOutput([this](std::string_view text) {
      std::lock_guard guard(lock_);
      pieces_.emplace_back(text);
    });
  }
  void TearDown() override {
    merl::daemon::setStandardOutput(nullptr);
    merl::daemon::setTraceThreadId(nullptr);
    merl::daemon::resetTrace();
  }

  std::vector<std::string> pieces() {
    std::lock_guard guard(lock_);
    return pieces_;
  }

  std::mutex lock_;
  std::vector<std::string> pieces_;
};

TEST_F(TraceTest, WritesOneExactLinePerCall) {
  const std::string longName = "aFunctionNameLongerThanTwentyFive";
  const struct {
    int mask;
    int upper;
    int level;
    const char* function;
    const char* text;
    std::string line;  // empty: nothing written
  } cases[] = {
      {1, 0, 1, "TcpDaemon", "MERL Daemon starting.",
       "00001A2B 0001.G> TcpDaemon................: MERL Daemon starting.\n"},
      {2, 0, 2, "ipInit", "Starting.", "00001A2B 0001.F> ipInit...................: Starting.\n"},
      {4, 0, 4, "ipServerInit", "Bind completed.",
       "00001A2B 0001.L>   ipServerInit...........: Bind completed.\n"},
      {8, 0, 8, "ipTraceDump", "raw text", "00001A2B 0001.D> raw text\n"},
      {4, 1, 4, "ipServerAcceptConnect", "Waiting for connection...",
       "00001A2B 0001.L>   IPSERVERACCEPTCONNECT..: WAITING FOR CONNECTION...\n"},
      {1, 0, 1, longName.c_str(), "x", "00001A2B 0001.G> " + longName + ": x\n"},
      {1, 0, 1, nullptr, "x", "00001A2B 0001.G> .........................: x\n"},
      {1, 0, 1, "f", "100% %s %n", "00001A2B 0001.G> f........................: 100% %s %n\n"},
      {1 | 8, 0, 2, "ipInit", "Starting.", ""},
      {0, 0, 1, "TcpDaemon", "x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    merl::daemon::resetTrace();
    pieces_.clear();
    ipSetTraceMask(c.mask & 1);
    ipSetTraceMask(c.mask & 2);
    ipSetTraceMask(c.mask & 4);
    ipSetTraceMask(c.mask & 8);
    ipSetTraceUpper(c.upper);
    ipTrace(c.level, c.function, c.text);
    if (c.line.empty()) {
      EXPECT_TRUE(pieces().empty());
    } else {
      EXPECT_EQ(pieces(), std::vector<std::string>{c.line});
    }
  }
}

TEST_F(TraceTest, MaskTakesSingleLevelsOnly) {
  ipSetTraceMask(3);
  ipSetTraceMask(16);
  EXPECT_FALSE(ipTraceOn(1 | 2 | 4 | 8 | 16));
  ipSetTraceMask(1);
  ipSetTraceMask(4);
  EXPECT_TRUE(ipTraceOn(1));
  EXPECT_FALSE(ipTraceOn(2));
  EXPECT_TRUE(ipTraceOn(4));
  EXPECT_FALSE(ipTraceOn(8));
}

TEST_F(TraceTest, EntryLineAndFormattedTexts) {
  ipTraceEntry("ipInit");
  ipTracef(kTraceLevelL, "ipServerInit", "Socket id is %d, port is %d.", 7, 4200);
  EXPECT_TRUE(pieces().empty());
  ipSetTraceMask(kTraceLevelF);
  ipSetTraceMask(kTraceLevelL);
  ipTraceEntry("ipInit");
  ipTracef(kTraceLevelL, "ipServerInit", "Socket id is %d, port is %d.", 7, 4200);
  EXPECT_EQ(pieces(),
            (std::vector<std::string>{
                "00001A2B 0001.F> ipInit...................: Starting.\n",
                "00001A2B 0002.L>   ipServerInit...........: Socket id is 7, port is 4200.\n",
            }));
}

TEST_F(TraceTest, LongTextsAreCutAndTheCounterWidens) {
  ipSetTraceMask(kTraceLevelG);
  const std::string text(400, 't');
  ipTrace(kTraceLevelG, std::string(100, 'n').c_str(), text.c_str());
  ASSERT_EQ(pieces().size(), 1u);
  const std::string line = pieces()[0];
  EXPECT_EQ(line.size(), 9 + 255 + 1u);
  EXPECT_EQ(line.substr(9, 8 + 63 + 2), "0001.G> " + std::string(63, 'n') + ": ");

  for (int i = 2; i <= 10000; ++i) ipTrace(kTraceLevelG, "f", "x");
  const auto all = pieces();
  EXPECT_EQ(all[9998].substr(9, 8), "9999.G> ");
  EXPECT_EQ(all[9999].substr(9, 9), "10000.G> ");
}

std::vector<std::string> dumpLines(const std::vector<std::string>& pieces) {
  std::vector<std::string> lines;
  for (const auto& piece : pieces) {
    EXPECT_EQ(piece.substr(0, 9), "00001A2B ");
    EXPECT_EQ(piece.back(), '\n');
    lines.push_back(piece.substr(9, piece.size() - 10));
  }
  return lines;
}

TEST_F(TraceTest, DumpsRowsOfSixteenBytes) {
  std::vector<unsigned char> bytes(17);
  for (int i = 0; i < 17; ++i) bytes[i] = static_cast<unsigned char>(i);
  const unsigned char abcde[] = {'A', 'B', 'C', 'D', 'E'};
  const struct {
    const char* function;
    const unsigned char* data;
    int length;
    std::vector<std::string> lines;
  } cases[] = {
      {"TcpDaemon", bytes.data(), 0, {"0001.D> TcpDaemon: Sig-data", "0002.D>   0 |"}},
      {nullptr,
       abcde,
       5,
       {"0001.D> Sig-data", "0002.D>   0 |41424344 45______-________ ________| ABCDE___________"}},
      {"f",
       bytes.data(),
       16,
       {"0001.D> f: Sig-data",
        "0002.D>   0 |00010203 04050607-08090A0B 0C0D0E0F| ................"}},
      {"f",
       bytes.data(),
       17,
       {"0001.D> f: Sig-data", "0002.D>   0 |00010203 04050607-08090A0B 0C0D0E0F| ................",
        "0003.D>  10 |10______ ________-________ ________| ._______________"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    merl::daemon::resetTrace();
    pieces_.clear();
    ipTraceDump(c.function, "Sig-data", c.data, static_cast<std::uint16_t>(c.length));
    EXPECT_TRUE(pieces().empty()) << "level D is off";
    ipSetTraceMask(kTraceLevelD);
    ipTraceDump(c.function, "Sig-data", c.data, static_cast<std::uint16_t>(c.length));
    EXPECT_EQ(dumpLines(pieces()), c.lines);
  }
}

TEST_F(TraceTest, DumpRowsAgreeWithHexdump) {
  std::vector<unsigned char> data(40);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 37 + 5);
  const auto file = std::filesystem::temp_directory_path() /
                    ("trace_dump_" + std::to_string(::getpid()) + ".bin");
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // One format string per half: each reads the same 16 bytes.
  const std::string command =
      "LC_ALL=C hexdump -v -e '\"%3_ax |\" 16/1 \"%02X\" \"| \"' -e '16/1 \"%_p\" \"\\n\"' " +
      file.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> expected;
  char row[256];
  while (std::fgets(row, sizeof row, pipe)) expected.emplace_back(row, std::strlen(row) - 1);
  ASSERT_EQ(::pclose(pipe), 0);
  std::filesystem::remove(file);
  ASSERT_GE(expected.size(), 2u);

  ipSetTraceMask(kTraceLevelD);
  ipTraceDump("f", "t", data.data(), static_cast<std::uint16_t>(data.size()));
  const auto lines = dumpLines(pieces());
  ASSERT_EQ(lines.size(), 4u);
  for (int row = 0; row < 2; ++row) {
    std::string ours = lines[1 + row].substr(8);
    // Our groups of four bytes are parted by ' ', '-', ' '; hexdump's are not.
    ours.erase(13, 1);
    ours.erase(21, 1);
    ours.erase(29, 1);
    EXPECT_EQ(ours, expected[row]);
  }
}

TEST_F(TraceTest, ThreadsTracingAndDumpingAtOnceWriteWholeLines) {
  merl::daemon::setTraceThreadId(nullptr);  // the real thread ids
  ipSetTraceMask(kTraceLevelG);
  ipSetTraceMask(kTraceLevelD);
  std::vector<unsigned char> data(40, 'z');
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&data, t] {
      for (int i = 0; i < 200; ++i) {
        ipTracef(kTraceLevelG, "worker", "thread %d line %d", t, i);
        if (i % 10 == 0)
          ipTraceDump("worker", "block", data.data(), static_cast<std::uint16_t>(data.size()));
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const std::string rows[] = {
      "  0 |7A7A7A7A 7A7A7A7A-7A7A7A7A 7A7A7A7A| zzzzzzzzzzzzzzzz",
      " 10 |7A7A7A7A 7A7A7A7A-7A7A7A7A 7A7A7A7A| zzzzzzzzzzzzzzzz",
      " 20 |7A7A7A7A 7A7A7A7A-________ ________| zzzzzzzz________",
  };
  const auto all = pieces();
  ASSERT_EQ(all.size(), 6u * 200 + 6u * 20 * 4);
  // "TTTTTTTT NNNN.X> rest\n": the thread id, the number and the rest.
  auto split = [](const std::string& line, std::string* thread, unsigned long* number) {
    EXPECT_EQ(line[8], ' ');
    EXPECT_EQ(line.back(), '\n');
    *thread = line.substr(0, 8);
    EXPECT_EQ(thread->find_first_not_of("0123456789ABCDEF"), std::string::npos);
    std::size_t end = 0;
    *number = std::stoul(line.substr(9), &end);
    EXPECT_GE(end, 4u);
    return line.substr(9 + end, line.size() - 10 - end);
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i]);
    std::string thread;
    unsigned long number = 0;
    const std::string rest = split(all[i], &thread, &number);
    EXPECT_EQ(number, i + 1) << "numbered in the order written";
    if (rest != ".D> worker: block") {
      const std::string general = ".G> worker...................: thread ";
      EXPECT_EQ(rest.substr(0, general.size()), general);
      continue;
    }
    // A dump's three rows follow its heading, from the same thread.
    ASSERT_LT(i + 3, all.size());
    for (std::size_t r = 0; r < 3; ++r) {
      std::string rowThread;
      EXPECT_EQ(split(all[i + 1 + r], &rowThread, &number), ".D> " + rows[r]);
      EXPECT_EQ(rowThread, thread);
      EXPECT_EQ(number, i + 2 + r);
    }
    i += 3;
  }
}

}  // namespace
