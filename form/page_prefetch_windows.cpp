#include "page_prefetch.h"

namespace karvelin {

// Windows gives no way to fault in zero pages ahead without writing them: the run touches them
// as it writes.
void PrefetchPages(void*, std::size_t) noexcept {}
void CancelPagePrefetch() noexcept {}

}  // namespace karvelin
