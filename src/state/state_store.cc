/*
 * Keeps the newest dataset of each instrument's last complete download in a small file and finds
 * it again. load reads the file, has parseState judge it and then compares the instrument it names
 * with the one asked for; a failure on the way ends in no state. save leaves the replacing to
 * replaceFileDurably, and StateSaver calls it when a walk ends.
 */
#include "state/state_store.h"

#include <cerrno>
#include <cstdio>

#include "common/exit_status.h"
#include "common/file.h"
#include "common/os_error_text.h"
#include "common/print_message.h"
#include "state/durable_file.h"
#include "state/state_folder.h"
#include "state/state_format.h"

namespace kelvor {
namespace {

// Reads more than a sound state file can hold, so that a longer one shows.
constexpr std::size_t READ_LIMIT = 4096;

void noteUnusable(const ByteText& path, const ByteText& why) {
  writeDiagnostic(formatMessage(
      "kelvor: note: the state file %s is unusable (%s); going on without it\n", {path, why}));
}

}  // namespace

ByteText StateStore::pathFor(const ByteText& modelName, const ByteText& versionText) const {
  return pathInFolder(folder_, stateFileName(modelName, versionText));
}

std::optional<Fingerprint> StateStore::load(const ByteText& modelName,
                                            const ByteText& versionText) const {
  const ByteText path = pathFor(modelName, versionText);
  ByteText reason;
  const File file = File::open(path, "rb", reason);
  // The test below reads errno as the failed open left it, so no call that may change errno can go
  // in between.
  if (!file) {
    // No file, or no folder: nothing remembered yet.
    if (errno != ENOENT && errno != ENOTDIR) noteUnusable(path, reason);
    return std::nullopt;
  }
  ByteText text(READ_LIMIT, '\0');
  // Cuts the buffer to the bytes read. An empty file gives an empty text, and a file of 4096 bytes
  // or more a full buffer; parseState refuses both.
  text.resize(std::fread(&text[0], 1, text.size(), file.stream()));
  if (std::ferror(file.stream())) {
    noteUnusable(path, osErrorText());
    return std::nullopt;
  }
  ByteText problem;
  std::optional<Fingerprint> state = parseState(text, problem);
  if (!state) {
    noteUnusable(path, problem);
    return std::nullopt;
  }
  // A state file copied or renamed from another instrument parses without a problem, so its
  // content has to match the name it was found under.
  if (state->modelName != modelName || state->versionText != versionText) {
    noteUnusable(path, "the state of another instrument");
    return std::nullopt;
  }
  return state;
}

bool StateStore::save(const Fingerprint& state, ByteText& osReason) const {
  return replaceFileDurably(pathFor(state.modelName, state.versionText), formatState(state),
                            osReason);
}

void StateSaver::walkEnded(const WalkEnd& end) {
  if (end.status != EXIT_DONE || !end.newest) return;
  ByteText reason;
  if (store_.save(*end.newest, reason)) return;
  writeDiagnostic(formatMessage(
      "kelvor: warning: cannot remember this download for the next --new-only run: %s: %s\n",
      {store_.pathFor(end.newest->modelName, end.newest->versionText), reason}));
}

}  // namespace kelvor
