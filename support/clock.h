// A clock for measurements: milliseconds from the performance counter,
// comparable across threads and processes.
#pragma once

double NowMs();
