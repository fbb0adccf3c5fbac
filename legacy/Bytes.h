#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace norva {

// Bounds-checked little- and big-endian reads over bytes held elsewhere. Every read outside the
// range answers 0; callers check has() first where 0 would be taken for a real value.
class Bytes {
public:
    Bytes() = default;
    Bytes(const char *data, qsizetype size) : m_p(reinterpret_cast<const uchar *>(data)), m_n(size) {}
    explicit Bytes(const QByteArray &a) : Bytes(a.constData(), a.size()) {}
    // Bytes only points: a temporary array would be gone before the first read.
    explicit Bytes(QByteArray &&) = delete;

    qsizetype size() const { return m_n; }
    const char *data() const { return reinterpret_cast<const char *>(m_p); }
    bool has(quint64 pos, quint64 len) const { return pos <= quint64(m_n) && len <= quint64(m_n) - pos; }
    quint8 u8(quint64 pos) const { return has(pos, 1) ? m_p[pos] : 0; }
    quint16 u16(quint64 pos) const { return has(pos, 2) ? quint16(m_p[pos] | (m_p[pos + 1] << 8)) : 0; }
    quint32 u32(quint64 pos) const
    {
        return has(pos, 4)
            ? quint32(m_p[pos]) | quint32(m_p[pos + 1]) << 8 | quint32(m_p[pos + 2]) << 16 | quint32(m_p[pos + 3]) << 24
            : 0;
    }
    quint16 u16be(quint64 pos) const { return has(pos, 2) ? quint16((m_p[pos] << 8) | m_p[pos + 1]) : 0; }
    quint32 u32be(quint64 pos) const
    {
        return has(pos, 4)
            ? quint32(m_p[pos]) << 24 | quint32(m_p[pos + 1]) << 16 | quint32(m_p[pos + 2]) << 8 | quint32(m_p[pos + 3])
            : 0;
    }
    // A copy of [pos, pos + len), cut at the end of the bytes.
    QByteArray mid(quint64 pos, quint64 len) const
    {
        if (pos >= quint64(m_n))
            return {};
        const quint64 n = qMin<quint64>(len, quint64(m_n) - pos);
        return QByteArray(data() + pos, qsizetype(n));
    }

private:
    const uchar *m_p = nullptr;
    qsizetype m_n = 0;
};

} // namespace norva
