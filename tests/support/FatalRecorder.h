#pragma once

namespace norva::test {

// Records fatal messages instead of ending the test process, for its lifetime.
class FatalRecorder {
public:
    FatalRecorder();
    ~FatalRecorder();
    FatalRecorder(const FatalRecorder &) = delete;
    FatalRecorder &operator=(const FatalRecorder &) = delete;
    int count() const { return m_count; }

private:
    int m_count = 0;
};

} // namespace norva::test
