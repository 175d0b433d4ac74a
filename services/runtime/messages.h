#pragma once
// The message store: every failure's text and the pieces of the failure report.
#include <string_view>

#include "services/runtime/failure.h"

namespace mirval {

// The message of a failure; "Unprintable error" for a run-time number without an entry.
std::string_view MessageOf(FailureCode code);

namespace report_piece {
inline constexpr std::string_view kIn = " in ";
inline constexpr std::string_view kLine = "line ";
inline constexpr std::string_view kOf = " of ";
inline constexpr std::string_view kModule = "module ";
inline constexpr std::string_view kAtAddress = " at address ";
inline constexpr std::string_view kHitAnyKey = "Hit any key to return to system";
inline constexpr std::string_view kRunTimeError = "run-time error ";
}  // namespace report_piece

// The dash line of a low-level failure ("- stack overflow", ...).
std::string_view LowLevelDashLine(FailureCode code);

}  // namespace mirval
