#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QCommandLineParser;

// The app's command-line options, every one declared once here and parsed by
// QCommandLineParser. Options may be written "--name=value" or "--name value"; unknown
// options are ignored, and what is not an option (a start URL) is an invoke argument.
//
//   --settings FILE          the installation settings file (see Const)
//   --service-root URL ... --start-url-key KEY   one override per installation setting
//   --screenshot FILE        demo: draw the first screen offscreen into FILE and quit
//   --screenshot-after MS    demo: capture MS milliseconds after the start (1500)
//   --lesson-state STATE     demo: the lesson screen's layout state kept on the device
//   --show-alert TEXT        demo: show an alert with TEXT (repeatable)
//   --show-about             demo: show the about pop-up
//   --startup-report         measuring: print "first-frame" at the first frame shown and
//                            "peak-kb N" (peak resident memory) half a second later, then quit
//   --quick-backend NAME     Qt Quick's scene graph ("software", "rhi", ...); without
//                            it (and without QT_QUICK_BACKEND) a software OpenGL
//                            rasterizer selects the software scene graph
class LaunchOptions
{
public:
    // args are the words after the program name.
    explicit LaunchOptions(const QStringList& args);
    ~LaunchOptions();
    LaunchOptions(const LaunchOptions&) = delete;
    LaunchOptions& operator=(const LaunchOptions&) = delete;

    bool isSet(const QString& name) const;
    // The last value given for name (the later option wins); empty when not given.
    QString value(const QString& name) const;
    QStringList values(const QString& name) const;
    // Every word that is no option and no option's value, in order.
    QStringList invokeArguments() const;

    // Whether argv asks for a screenshot; read before the application object exists.
    static bool wantsScreenshot(int argc, char** argv);

private:
    std::unique_ptr<QCommandLineParser> m_parser;
};
