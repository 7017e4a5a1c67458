#pragma once
// The number of processors this process may run on: its CPU affinity (taskset, cgroup
// cpusets, container limits), not the machine's total, so that thread pools sized from
// it do not oversubscribe a restricted process.

namespace zv {

// At least 1.
int usableCpuCount();

}  // namespace zv
