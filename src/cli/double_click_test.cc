/*
 * Tests the start check, the reading of answers and whole console sessions without a real console,
 * port or folder. SessionScript supplies typed lines, a folder and a download status through the
 * functions of a ConsoleSession and records the ports downloaded. The session tests then compare
 * the exit status, that record and the captured diagnostics.
 */
#include "cli/double_click.h"

#include <deque>

#include <gtest/gtest.h>

#include "common/exit_status.h"
#include "common/print_message.h"

namespace kelvor {
namespace {

// Each condition has to fail a start by itself: {1, 1} has the console alone but an argument, {0,
// 2} no argument but a shared console.
TEST(DoubleClickTest, OnlyAnArgumentlessProgramAloneOnItsConsoleIsInteractive) {
  const struct {
    std::size_t arguments;
    unsigned long consoleProcesses;
    bool interactive;
  } cases[] = {
      {0, 1, true},   // double-clicked: its own new console
      {0, 2, false},  // from cmd.exe or PowerShell: they share the console
      {0, 3, false},  // from a script run by cmd.exe
      {0, 0, false},  // no console (redirected, or the call failed)
      {1, 1, false},  // arguments come from a shortcut or a prompt: a normal run
      {2, 2, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isDoubleClickStart(c.arguments, c.consoleProcesses), c.interactive)
        << c.arguments << " arguments, " << c.consoleProcesses << " console processes";
  }
}

// Number "5" gives the name "COM5"; the USB ids are what make a port eligible for Enter alone.
PortDescription comPort(const char* number, bool onUsb) {
  PortDescription port;
  port.portText = number;
  port.name = ByteText("COM") + number;
  if (onUsb) port.usb = UsbIds{0x0403, 0x6001};
  return port;
}

// Enter alone gives "5" from `oneUsb`, since COM1 is not on USB, but nothing from `twoUsb`, where
// the choice would be ambiguous.
TEST(DoubleClickTest, AnswersGiveAPortText) {
  const std::vector<PortDescription> oneUsb{comPort("1", false), comPort("5", true)};
  const std::vector<PortDescription> twoUsb{comPort("5", true), comPort("7", true)};
  const struct {
    const char* answer;
    // A row's `{}` binds this reference to a temporary list, which brace initialization keeps
    // alive as long as `cases`.
    const std::vector<PortDescription>& ports;
    std::optional<ByteText> portText;
  } cases[] = {
      {"3", oneUsb, "3"},       {" 12 \r", oneUsb, "12"}, {"COM4", oneUsb, "4"},
      {"com10", twoUsb, "10"},  {"", oneUsb, "5"},        {"  ", oneUsb, "5"},
      {"", twoUsb, std::nullopt}, {"", {}, std::nullopt}, {"five", oneUsb, std::nullopt},
      {"3 4", oneUsb, std::nullopt}, {"-3", oneUsb, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(portTextFromAnswer(c.answer, c.ports), c.portText) << '"' << c.answer << '"';
  }
}

// A console session with typed lines and a folder, recording what was run.
struct SessionScript {
  // Taken from the front; once empty, reading reports the end of the input.
  std::deque<ByteText> typed;
  std::optional<DownloadFolder> folder = DownloadFolder{"C:\\Field\\kelvor", true};
  std::vector<ByteText> downloads;
  int downloadStatus = EXIT_DONE;

  // The functions hold `this`, so the script must outlive the session and stay in place. They read
  // its fields when called, and a data file counts as written once a download has run with
  // EXIT_DONE.
  ConsoleSession session() {
    return ConsoleSession{
        [] { return std::vector<PortDescription>{comPort("1", false), comPort("5", true)}; },
        [this]() -> std::optional<ByteText> {
          if (typed.empty()) return std::nullopt;
          ByteText line = typed.front();
          typed.pop_front();
          return line;
        },
        [this] { return folder; },
        [this](const ByteText& portText) {
          downloads.push_back(portText);
          return downloadStatus;
        },
        [this] { return !downloads.empty() && downloadStatus == EXIT_DONE; }};
  }
};

// "COM" is refused, the first empty line takes COM5, the only USB port, and the second answers the
// closing prompt.
TEST(DoubleClickTest, SessionAsksAgainDownloadsAndWaitsForEnter) {
  SessionScript script;
  script.typed = {"COM", "", ""};
  ScopedOutputCapture capture;
  EXPECT_EQ(runConsoleSession(script.session()), EXIT_DONE);
  EXPECT_EQ(script.downloads, std::vector<ByteText>{"5"});
  EXPECT_TRUE(script.typed.empty()) << "the last Enter closes the window";
  EXPECT_EQ(capture.console(), "");
  const ByteText& said = capture.diagnostics();
  EXPECT_NE(said.find("1  COM1\n5  COM5, USB 0403:6001\n"), ByteText::npos) << said;
  // The refusal follows the question directly because the typed line and its line end are not part
  // of the captured output.
  EXPECT_NE(said.find("(Enter alone takes COM5): That is no COM number"), ByteText::npos) << said;
  EXPECT_NE(said.find("Downloading into the program's folder, C:\\Field\\kelvor\n"),
            ByteText::npos) << said;
  EXPECT_NE(said.find("The data file is C:\\Field\\kelvor\\kelvor_out.kora\n"), ByteText::npos)
      << said;
  // 34 is the length of the prompt with its leading line break, so nothing may be written after
  // it.
  EXPECT_EQ(said.substr(said.size() - 34), "\nPress Enter to close this window.");
}

// Port 7 is not among the listed COM1 and COM5, yet it is downloaded as typed; the download's own
// status must come back unchanged.
TEST(DoubleClickTest, SessionSaysWhichFolderAndWhenNoDataFileCame) {
  SessionScript script;
  script.typed = {"7", ""};
  script.folder = DownloadFolder{"C:\\Users\\ana\\Documents", false};
  script.downloadStatus = EXIT_STOPPED;
  ScopedOutputCapture capture;
  EXPECT_EQ(runConsoleSession(script.session()), EXIT_STOPPED);
  EXPECT_EQ(script.downloads, std::vector<ByteText>{"7"});
  const ByteText& said = capture.diagnostics();
  EXPECT_NE(said.find("downloading into your Documents folder, C:\\Users\\ana\\Documents\n"),
            ByteText::npos) << said;
  EXPECT_NE(said.find("No data file was written."), ByteText::npos) << said;
}

// Both endings return EXIT_USAGE, the first at the question, the second after a valid answer; its
// empty line is for the closing prompt.
TEST(DoubleClickTest, SessionEndsWithoutDownloadAtTheEndOfInputOrWithoutAFolder) {
  SessionScript closed;
  {
    // The block ends this capture before the next one begins.
    ScopedOutputCapture capture;
    EXPECT_EQ(runConsoleSession(closed.session()), EXIT_USAGE);
  }
  EXPECT_TRUE(closed.downloads.empty());

  SessionScript noFolder;
  noFolder.typed = {"3", ""};
  noFolder.folder = std::nullopt;
  ScopedOutputCapture capture;
  EXPECT_EQ(runConsoleSession(noFolder.session()), EXIT_USAGE);
  EXPECT_TRUE(noFolder.downloads.empty());
  EXPECT_NE(capture.diagnostics().find("copy kelvor.exe into a folder"), ByteText::npos);
}

}  // namespace
}  // namespace kelvor
