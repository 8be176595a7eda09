// A stand-in for logind on a private bus, for the tests of the sleep and
// shutdown inhibitor: it answers Inhibit as logind does, with the writing
// end of a pipe, and tells on stdout what it was asked and when the
// caller let the inhibitor go (the last writer closed its end).
//   fake_login1        (on the bus that DBUS_SYSTEM_BUS_ADDRESS names)
// Prints "ready" once it owns its name, then one line per event:
//   inhibit WHAT|WHO|WHY|MODE
//   released
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

namespace {

void Say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Manager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Inhibit") || message.arguments().size() != 4) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("not here")));
            return true;
        }
        QStringList args;
        for (const QVariant& arg : message.arguments()) args << arg.toString();
        Say(QStringLiteral("inhibit ") + args.join(QLatin1Char('|')));
        int ends[2];
        if (pipe(ends) != 0) {
            connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no pipe")));
            return true;
        }
        // The reply carries a copy of the writing end; ours goes at once, so
        // the reading end sees its end when the caller closes that copy.
        connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        close(ends[1]);
        auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd = ends[0]] {
            char byte;
            if (read(fd, &byte, 1) > 0) return;
            notifier->setEnabled(false);
            close(fd);
            Say(QStringLiteral("released"));
        });
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::systemBus();
    Manager manager;
    if (!bus.isConnected() || !bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &manager) ||
        !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        std::fprintf(stderr, "fake_login1: cannot serve on the bus: %s\n",
                     bus.lastError().message().toUtf8().constData());
        return 1;
    }
    Say(QStringLiteral("ready"));
    return app.exec();
}
