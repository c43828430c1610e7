#pragma once

#include <QString>

namespace karvelin {

// The title the program goes by where the system shows one apart from the caption (the task
// bar, the general error box): the executable's file name after the last path separator, cut
// before its first dot, every character after the first in lower case.
QString ApplicationTitle(const QString& executablePath);

}  // namespace karvelin
