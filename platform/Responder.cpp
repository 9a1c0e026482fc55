/*
 * Keeps the responder's state in file-level globals: a FIFO of queued answers, every question
 * asked, the auto-answer mode, the default flag and the shot writer. Ask_Responder records the
 * question first. It takes the oldest queued answer if there is one, and otherwise answers with
 * the default item only when the mode allows it.
 */
#include "platform/Responder.h"

#include <deque>

#include "platform/Desktop.h"

namespace {

struct Queued {
  ModalAnswer answer;
  std::string shot;  // empty: none
  int32_t line = 0;
};

std::deque<Queued> answers;
std::vector<ModalQuestion> asked;
AutoAnswer autoMode = AutoAnswer::ByBackend;
bool byDefault = false;
AnswerShot_Responder answerShot = nullptr;

bool NobodyWatches() {
  const Backend* backend = Backend_Desktop();
  return backend == nullptr || (backend->capabilities() & kCapDisplay) == 0;
}

}  // namespace

void PushAnswer_Responder(const ModalAnswer& answer) { answers.push_back({answer, {}, 0}); }

void PushAnswerWithShot_Responder(const ModalAnswer& answer, const std::string& shot, int32_t line) {
  answers.push_back({answer, shot, line});
}

std::size_t PendingAnswers_Responder() { return answers.size(); }

void SetAutoAnswer_Responder(AutoAnswer mode) { autoMode = mode; }

bool Ask_Responder(const ModalQuestion& question, ModalAnswer& answer) {
  asked.push_back(question);
  // This is cleared for every question, so the flag describes only the latest one.
  byDefault = false;
  if (!answers.empty()) {
    // The element is copied because pop_front destroys it.
    const Queued queued = answers.front();
    answers.pop_front();
    // A shot is skipped when no writer is installed.
    if (!queued.shot.empty() && answerShot != nullptr) answerShot(queued.shot, queued.line);
    answer = queued.answer;
    return true;
  }
  const bool automatic = autoMode == AutoAnswer::Always || (autoMode == AutoAnswer::ByBackend && NobodyWatches());
  if (!automatic) return false;
  // A default answer has no texts, only defaultItem, which may be 0.
  answer = ModalAnswer{};
  answer.item = question.defaultItem;
  byDefault = true;
  return true;
}

void InstallAnswerShot_Responder(AnswerShot_Responder shot) { answerShot = shot; }

bool AnsweredByDefault_Responder() { return byDefault; }

void TookDefault_Responder() { byDefault = true; }

const std::vector<ModalQuestion>& Asked_Responder() { return asked; }

// The installed shot writer stays in place through a reset.
void Reset_Responder() {
  answers.clear();
  asked.clear();
  byDefault = false;
  autoMode = AutoAnswer::ByBackend;
}
