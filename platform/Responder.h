// The modal responder: scripted answers for alerts and dialogs.
//
// Every modal alert or dialog asks here first. A queued answer (from a test or
// an event script) is taken and the modal window is not run at all; without
// one, a desktop nobody can see answers with the default item, so a modal
// question never blocks a test. Every question is recorded for inspection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ModalQuestion {
  int32_t templateId = 0;   // the alert or dialog template
  int32_t defaultItem = 0;  // the item Return would press; 0 none
  std::vector<std::string> texts;  // what the window shows (Mac OS Roman)
};

struct ModalAnswer {
  int32_t item = 0;                // the item that ends the window
  std::vector<std::string> texts;  // contents of the text fields, in item order
};

void PushAnswer_Responder(const ModalAnswer& answer);
// Queues an answer that first has the screen, the question's window on it,
// written to the file `shot` by the procedure installed below; `line` is the
// script line that asked for it (for a failure).
void PushAnswerWithShot_Responder(const ModalAnswer& answer, const std::string& shot, int32_t line);
std::size_t PendingAnswers_Responder();

// Whether an empty queue answers with the default item. Unset, this holds
// exactly when the desktop shows nothing to a person (headless or closed).
enum class AutoAnswer : uint8_t { ByBackend, Always, Never };
void SetAutoAnswer_Responder(AutoAnswer mode);

// True with an answer, or false when the modal window must run for a person.
bool Ask_Responder(const ModalQuestion& question, ModalAnswer& answer);
// Writes an answer's shot (nullptr: shots are not written).
using AnswerShot_Responder = void (*)(const std::string& shot, int32_t line);
void InstallAnswerShot_Responder(AnswerShot_Responder shot);

// Whether the last question was answered by nobody: an empty queue took its
// default item. A caller whose default asks again uses it to stop asking.
bool AnsweredByDefault_Responder();
// A modal window that nobody could be shown took its default item itself.
void TookDefault_Responder();

const std::vector<ModalQuestion>& Asked_Responder();
void Reset_Responder();
