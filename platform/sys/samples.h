// Order statistics of timing samples, as --stats reports them.
#pragma once
#include <algorithm>
#include <vector>

// The sample at p (0..1) of the sorted samples, by the nearest rank; 0 for none.
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

inline double MaxOf(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

inline long CountOver(const std::vector<double>& v, double limit) {
  return static_cast<long>(std::count_if(v.begin(), v.end(), [&](double d) { return d > limit; }));
}
