/*
 * Supplies the default file-layer texts and the switch that selects which texts are used. The
 * defaults show names unchanged, call standard output "stdout", join the core's pattern with the C
 * library's reason, and return empty in-place lines, so nothing is said.
 */
#include "file_texts.h"

#include <atomic>
#include <cstring>

#include "errors.h"

namespace karvelin {
namespace {

const TFileTexts defaultTexts;
// Atomic, so a switch on one thread never hands another a torn pointer; the texts are kept by
// address.
std::atomic<const TFileTexts*> texts{&defaultTexts};

}  // namespace

std::string TFileTexts::DisplayName(const std::string& name) const {
  return name;
}

std::string TFileTexts::StandardOutput() const {
  return "stdout";
}

std::string TFileTexts::Failure(TFileFailure failure, const std::string& display, int code,
                                bool damaged) const {
  const char* pattern = failure == TFileFailure::Create    ? kMsgCannotCreate
                        : failure == TFileFailure::Replace ? kMsgCannotReplace
                                                           : kMsgWriteFailed;
  const char* reason = std::strerror(code);
  // A null reason from strerror prints as "?".
  return FormatMessage(pattern, display) + ": " + (reason != nullptr ? reason : "?") +
         (damaged ? " (damaged)" : "");
}

std::string TFileTexts::InPlaceNote(const std::string&, TInPlaceReason) const {
  return {};
}

std::string TFileTexts::InPlaceFinishing(const std::string&) const {
  return {};
}

std::string TFileTexts::InPlaceFinished(const std::string&) const {
  return {};
}

std::string TFileTexts::InPlaceAbandoned(const std::string&) const {
  return {};
}

const TFileTexts& FileTexts() noexcept {
  return *texts.load();
}

void SetFileTexts(const TFileTexts& newTexts) noexcept {
  texts.store(&newTexts);
}

}  // namespace karvelin
