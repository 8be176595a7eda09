/*
 * Filters the application's key presses: a fresh F5 press, not an auto-repeat, unplugs the
 * simulated device and plugs the same one back in after sim::kReplugPauseMs.
 */
#include "programs/qt/replug_key.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTimer>

#include "simulator/bus/demo_device.h"

namespace vzqt {

ReplugKey::ReplugKey(std::shared_ptr<sim::Vuzuzod> device) : device_(std::move(device)) {}

bool ReplugKey::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F5 && !key->isAutoRepeat()) {
            sim::UnplugDemoDevice();
            QTimer::singleShot(sim::kReplugPauseMs, this, [this] { sim::PlugDemoDeviceAgain(device_); });
            // Returning true swallows F5, so no dialog control also acts on it.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vzqt
