#include "platform/qt/session_hold.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QGuiApplication>
#include <QSessionManager>

#include <cstdint>

#include "platform/qt/dialog_host.h"
#include "platform/qt/gui_thread.h"
#include "platform/ui.h"

namespace vzqt {

namespace {

// GUI thread only. Each hold has a connection of its own to the system
// bus, read from the environment at that moment, and closed with the hold:
// a bus that comes or goes while the program runs is taken as it is.
const QString kConnectionName = QStringLiteral("vuzuzod-sleep-inhibitor");
std::uint64_t holdSerial = 0;
bool held = false;
QDBusUnixFileDescriptor inhibitor;  // closed when reset: logind lets go
int cancelledEnds = 0;

// logind answers with a file descriptor that holds the inhibitor until it
// is closed. Without logind, or without a system bus, nothing is held and
// nothing is said: the download itself does not need it.
void TakeInhibitor(const QString& why) {
    // The address is read here each time, not once per process as the bus
    // library would: the same default where none is set.
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS",
                                                 QStringLiteral("unix:path=/var/run/dbus/system_bus_socket"));
    QDBusConnection bus = QDBusConnection::connectToBus(address, kConnectionName);
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    QString who = QCoreApplication::applicationName();
    if (who.isEmpty()) who = QStringLiteral("vuzuzod-toolbox");
    // "block": sleep and shutdown wait until the download has ended, rather
    // than go on after a few seconds as a delay would let them.
    call << QStringLiteral("sleep:shutdown") << who << why << QStringLiteral("block");
    // Not waited for: a slow bus must not hold up the download.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000), QCoreApplication::instance());
    const std::uint64_t serial = holdSerial;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [serial](QDBusPendingCallWatcher* finished) {
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        finished->deleteLater();
        // An answer that comes after the download ended is let go at once.
        if (reply.isError() || !held || serial != holdSerial) return;
        inhibitor = reply.value();
    });
}

void ReleaseInhibitor() {
    ++holdSerial;
    inhibitor = QDBusUnixFileDescriptor();
    QDBusConnection::disconnectFromBus(kConnectionName);
}

void OnCommitDataRequest(QSessionManager& manager) {
    const bool mayAsk = manager.allowsInteraction();
    bool keep = false;
    for (plat::WindowHandle dialog : OpenDialogHandles())
        if (SendToDialog(dialog, plat::kMsgQueryEndSession, mayAsk ? 1 : 0, 0)) keep = true;
    if (keep) {
        ++cancelledEnds;
        manager.cancel();
    }
    if (mayAsk) manager.release();
}

}  // namespace

void WatchSessionEnd() {
    static bool watching = false;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (watching || !app) return;
    watching = true;
    QObject::connect(app, &QGuiApplication::commitDataRequest, app, OnCommitDataRequest, Qt::DirectConnection);
}

int SessionEndsCancelled() { return cancelledEnds; }

}  // namespace vzqt

namespace plat {

void HoldSessionForDownload(WindowHandle, const char* reason) {
    const QString why = QString::fromUtf8(reason);
    vzqt::CallOnGui([&why] {
        if (vzqt::held) vzqt::ReleaseInhibitor();
        vzqt::held = true;
        ++vzqt::holdSerial;
        vzqt::TakeInhibitor(why);
    });
}

void ReleaseSessionHold(WindowHandle) {
    vzqt::CallOnGui([] {
        if (!vzqt::held) return;
        vzqt::held = false;
        vzqt::ReleaseInhibitor();
    });
}

}  // namespace plat
