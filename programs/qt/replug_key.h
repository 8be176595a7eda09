// The key of vuzuzod-toolbox-sim that re-plugs its simulated VUZUZOD, the
// way pulling and putting back the cable does with a real one.
#pragma once

#include <QObject>

#include <memory>

#include "simulator/model/vuzuzod_model.h"

namespace vzqt {

// Installed on the application, it sees the key in any of the program's
// windows: it is no control of the dialog.
class ReplugKey : public QObject {
public:
    explicit ReplugKey(std::shared_ptr<sim::Vuzuzod> device);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<sim::Vuzuzod> device_;
};

}  // namespace vzqt
