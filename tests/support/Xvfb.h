#pragma once

// A virtual X server of the test's own, for the tests that need a renderer built on a
// graphics API (Mesa's software OpenGL behind it): starts Xvfb on a free display and
// points DISPLAY at it. Call before the application object exists; the server stops
// with the object.
//
//   int main(int argc, char** argv) {
//       Xvfb x;
//       if (!x.start()) return 1;
//       qputenv("QT_QPA_PLATFORM", "xcb");
//       ...
//   }

#include <QString>

#include <sys/types.h>

class Xvfb
{
public:
    Xvfb() = default;
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Starts the server and waits until it names its display; false (errorString() says
    // why) when Xvfb cannot run.
    bool start();
    QString display() const { return m_display; }
    QString errorString() const { return m_error; }

private:
    pid_t m_pid = -1;
    QString m_display;
    QString m_error;
};
