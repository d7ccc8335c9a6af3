/*
 * Opens the instrument's port and turns failures into advice. openInstrumentPort separates
 * failures that end the run from settings troubles that are only mentioned, and hands the open
 * port to the caller. Once a download runs, PortAdvice receives its line troubles and explains the
 * two that the user can do something about. The short console lines go out through printMessage,
 * the reasons and hints through writeDiagnostic.
 */
#include "cli/port_advice.h"

#include <utility>

#include "common/exit_status.h"
#include "common/print_message.h"
#include "serial/port_list.h"

namespace kelvor {
namespace {

// Collects the reason, at most one hint for its kind and the closing pointer to the port list in
// one text, so that they go out in a single write. Kinds None and Other get no hint of their own,
// since nothing specific can be advised for them.
void explainOpenFailure(const ByteText& devicePath, const OsReason& reason) {
  ByteText diagnostic = formatMessage("kelvor: %s: %s\n", devicePath, reason.text);
  switch (reason.kind) {
    case OsReason::Kind::PermissionDenied:
#ifdef __linux__
      diagnostic +=
          "hint: your user is probably not in the 'dialout' group: "
          "sudo usermod -aG dialout $USER, then log in again\n";
#else
      diagnostic += "hint: your user may not open this device; check its permissions\n";
#endif
      break;
    case OsReason::Kind::Busy:
      diagnostic += "hint: another program holds the port; close it and try again\n";
      break;
    case OsReason::Kind::NotFound:
      diagnostic += "hint: no such port here; 'kelvor --help' explains the port naming\n";
      break;
    case OsReason::Kind::NotASerialPort:
      diagnostic +=
          "hint: this is not a serial port; give the port the instrument is on, as a "
          "number or a device such as /dev/ttyUSB0\n";
      break;
    case OsReason::Kind::None:
    case OsReason::Kind::Other:
      break;
  }
  writeDiagnostic(diagnostic + LIST_PORTS_HINT);
}

// What to check when the instrument on `devicePath` never answered.
void explainNoAnswer(const ByteText& devicePath, bool portWasNumber) {
  ByteText diagnostic = formatMessage(
      "kelvor: no instrument answered on %s\n"
      "hint: check that the instrument is switched on, that the cable is plugged in at both "
      "ends, and that this is the port the cable is on\n",
      devicePath);
#ifndef _WIN32
  // Only a typed number can mislead this way: 1 opens the device whose name ends in 0. Someone who
  // gave a device path has no need of the hint.
  if (portWasNumber) {
    diagnostic += formatMessage(
        "hint: a port number N opens %sN-1, a built-in serial port, not a USB adapter; give a "
        "USB adapter by its device path, such as /dev/ttyUSB0 or /dev/serial/by-id/...\n",
        NUMBERED_PORT_PREFIX);
  }
#else
  // Marks the parameter as used where the numbering hint is not built.
  static_cast<void>(portWasNumber);
#endif
  writeDiagnostic(diagnostic + LIST_PORTS_HINT);
}

// How to free a line that hardware flow control holds, in the platform's
// words.
#ifdef _WIN32
const char* const HELD_WRITE_HINT =
    "hint: switch it off for the port, as 'mode COM3 octs=off odsr=off' does for COM3, or use a "
    "cable that connects CTS\n";
#else
const char* const HELD_WRITE_HINT =
    "hint: switch it off for the port, as 'stty -F /dev/ttyUSB0 -crtscts' does for "
    "/dev/ttyUSB0, or use a cable that connects CTS\n";
#endif

// The limit is told in whole seconds by integer division, so a constant of 2500 ms would read as 2
// s.
void explainHeldWrite() {
  writeDiagnostic(formatMessage(
      "kelvor: a command byte did not go out within %d s: the port's hardware flow control "
      "holds the line, and the cable does not give the signal it waits for (CTS or DSR)\n%s",
      WRITE_TIMEOUT_MILLISECONDS / 1000, HELD_WRITE_HINT));
}

}  // namespace

std::unique_ptr<SerialPort> openInstrumentPort(
    const ByteText& devicePath, const std::function<OpenResult(const ByteText&)>& openPort,
    int& status) {
  OpenResult opened = openPort(devicePath);
  if (opened.failure == OpenResult::Failure::CannotOpen) {
    printMessage("Can't open port.\n");
    explainOpenFailure(devicePath, opened.reason);
    status = EXIT_STOPPED;
    return nullptr;
  }
  // Unreadable settings do not end the run by themselves. They are told before the configuration
  // failure is looked at, so when both happen both lines appear, in this order.
  if (opened.settingsUnreadable) printMessage("Error comm state\n");
  if (opened.failure == OpenResult::Failure::CannotConfigure) {
    printMessage("Error set comm state\n");
    explainOpenFailure(devicePath, opened.reason);
    status = EXIT_STOPPED;
    return nullptr;
  }
  if (opened.timeoutsRejected) printMessage("Error setting timeouts\n");
  // The port is a member of a local object, so it is not moved without std::move. On this path
  // `status` is left untouched; the caller may rely on it only after a null result.
  return std::move(opened.port);
}

void PortAdvice::lineTrouble(const LineTrouble& trouble) {
  if (trouble.kind == LineTrouble::Kind::NoAnswer) explainNoAnswer(devicePath_, portWasNumber_);
  if (trouble.kind == LineTrouble::Kind::ConnectionLost && trouble.writeHeld) explainHeldWrite();
}

}  // namespace kelvor
