/*
 * Reset closes the descriptor it holds first, unless that descriptor equals the new one.
 */
#include "base/UniqueFd.h"

#include <unistd.h>

namespace vy {

void CUniqueFd::Reset(int fd) noexcept
{
    if (m_fd >= 0 && m_fd != fd)
        ::close(m_fd);
    m_fd = fd;
}

} // namespace vy
