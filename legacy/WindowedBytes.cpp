/*
 * Serves byte ranges of an old file, either from a buffer holding the whole file or from a file
 * handle read through one window buffer that is reloaded when a request falls outside it. Each
 * view() returns a view into m_bytes, so a later call may replace the bytes an earlier view
 * showed.
 */
#include "WindowedBytes.h"

#include <QFile>

namespace norva {

namespace {
constexpr quint64 WindowSize = 64 * 1024;
}

WindowedBytes::WindowedBytes(QByteArray bytes) : m_bytes(std::move(bytes)), m_size(quint64(m_bytes.size())) {}

WindowedBytes::WindowedBytes(std::unique_ptr<QFile> file, quint64 size) : m_file(std::move(file)), m_size(size) {}

WindowedBytes::~WindowedBytes() = default;

QByteArrayView WindowedBytes::view(quint64 at, quint64 len)
{
    if (at >= m_size)
        return {};
    len = qMin(len, m_size - at);
    if (!m_file)
        return QByteArrayView(m_bytes).sliced(qsizetype(at), qsizetype(len));
    const quint64 held = quint64(m_bytes.size());
    // The window is reused only when the whole request lies inside it. Otherwise it restarts at
    // the requested offset: a window over 0..65536 and view(65000, 1000) reload from 65000.
    if (at < m_windowAt || at + len > m_windowAt + held) {
        m_windowAt = at;
        m_bytes.clear();
        // Reads at least WindowSize bytes, or len when larger, but never past size(): at 100 in a
        // 150-byte file reads 50.
        const quint64 want = qMin(qMax(len, WindowSize), m_size - at);
        if (m_file->seek(qint64(at)))
            m_bytes = m_file->read(qint64(want));
        if (quint64(m_bytes.size()) < want)
            m_failed = true;
    }
    const quint64 from = at - m_windowAt;
    if (from >= quint64(m_bytes.size()))
        return {};
    return QByteArrayView(m_bytes).sliced(qsizetype(from), qsizetype(qMin<quint64>(len, m_bytes.size() - from)));
}

} // namespace norva
