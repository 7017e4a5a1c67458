#include "support/stall_meter.h"

#include <algorithm>

#include <QAbstractEventDispatcher>
#include <QThread>

namespace zv::testing {

StallMeter::StallMeter()
{
    auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (!dispatcher) return;
    clock_.start();
    // Direct connections: both signals come from this thread's own loop.
    awake_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
        if (busy_) return;
        busy_ = true;
        clock_.restart();
    });
    block_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
        if (!busy_) return;
        busy_ = false;
        spans_.push_back(static_cast<double>(clock_.nsecsElapsed()) / 1e6);
    });
}

StallMeter::~StallMeter()
{
    QObject::disconnect(awake_);
    QObject::disconnect(block_);
}

void StallMeter::reset()
{
    spans_.clear();
    busy_ = false;
}

double StallMeter::longestMs() const
{
    return spans_.empty() ? 0 : *std::max_element(spans_.begin(), spans_.end());
}

int StallMeter::countOver(double ms) const
{
    return static_cast<int>(std::count_if(spans_.begin(), spans_.end(), [ms](double s) { return s > ms; }));
}

}  // namespace zv::testing
