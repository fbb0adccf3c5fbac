#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <memory>

class QFile;

namespace norva {

// The bytes of an old file, held in memory or read from disk through one bounded window, so
// that reading a large file front to back costs a few large reads and little memory.
class WindowedBytes {
public:
    explicit WindowedBytes(QByteArray bytes);
    // size: what the file held when opened; nothing past it is read.
    WindowedBytes(std::unique_ptr<QFile> file, quint64 size);
    ~WindowedBytes();

    quint64 size() const { return m_size; }
    // [at, at + len), cut at size(); valid until the next call. Shorter still when the file
    // could not be read, which failed() then tells.
    QByteArrayView view(quint64 at, quint64 len);
    QByteArray copy(quint64 at, quint64 len) { return view(at, len).toByteArray(); }
    bool failed() const { return m_failed; }

private:
    QByteArray m_bytes; // the whole file, or the window
    std::unique_ptr<QFile> m_file;
    quint64 m_size = 0;
    quint64 m_windowAt = 0;
    bool m_failed = false;
};

} // namespace norva
