// What the harness's tools make of their samples: medians, and figures as a table shows them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <ios>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline std::string fixed(double value, int decimals) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(decimals);
    out << value;
    return out.str();
}

}  // namespace bench
