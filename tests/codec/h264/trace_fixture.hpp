#pragma once
// What ffmpeg's trace_headers printed for each parameter set and slice header of a committed
// fixture (tests/fixtures/h264/<name>.trace, or an HEVC fixture's trace), and the fixture's units
// beside it.

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/h264/nal_unit.hpp"
#include "support/test_bytes.hpp"

namespace tavrinel::codec::h264::testing {

struct TracedElement {
    std::uint64_t position = 0;  // bit position in the unit, header byte included
    std::string name;
    std::int64_t value = 0;
    std::uint32_t bits = 0;  // how many bits it took, where the trace says (AV1 traces)
};

struct TracedUnit {
    std::string title;  // "Sequence Parameter Set", "Picture Parameter Set", "Slice Header"
    std::vector<TracedElement> elements;

    bool has(const std::string& name) const {
        for (const auto& e : elements) {
            if (e.name == name) return true;
        }
        return false;
    }
    std::int64_t operator[](const std::string& name) const {
        for (const auto& e : elements) {
            if (e.name == name) return e.value;
        }
        ADD_FAILURE() << "no " << name << " in the trace of a " << title;
        return 0;
    }
    // The element value or `fallback` when the syntax left it out.
    std::int64_t get(const std::string& name, std::int64_t fallback) const {
        return has(name) ? (*this)[name] : fallback;
    }
};

// A trace file by its path under tests/fixtures (the HEVC fixtures' traces have the same form).
inline std::vector<TracedUnit> read_trace_file(const std::string& relative) {
    const std::vector<std::uint8_t> bytes = tavrinel::testing::read_fixture(relative);
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::vector<TracedUnit> units;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        if (line[0] < '0' || line[0] > '9') {
            units.push_back({line, {}});
            continue;
        }
        std::istringstream fields(line);
        TracedElement element;
        fields >> element.position >> element.name >> element.value;
        fields >> element.bits;
        if (!units.empty()) units.back().elements.push_back(element);
    }
    return units;
}

inline std::vector<TracedUnit> read_trace(const std::string& name) {
    return read_trace_file("h264/" + name + ".trace");
}

// The traced units with `title`, in order.
inline std::vector<TracedUnit> traced(const std::vector<TracedUnit>& units, const std::string& title) {
    std::vector<TracedUnit> out;
    for (const auto& unit : units) {
        if (unit.title == title) out.push_back(unit);
    }
    return out;
}

inline std::vector<NalUnit> fixture_units(const std::string& name) {
    const std::vector<std::uint8_t> stream = tavrinel::testing::read_fixture("h264/" + name + ".h264");
    std::vector<NalUnit> units;
    const auto views = split_annex_b(stream);
    EXPECT_TRUE(views.ok()) << name;
    if (!views) return units;
    for (const auto view : *views) {
        auto unit = parse_nal_unit(view);
        EXPECT_TRUE(unit.ok()) << name;
        if (unit) units.push_back(std::move(*unit));
    }
    return units;
}

inline std::vector<NalUnit> of_kind(const std::vector<NalUnit>& units,
                                    std::initializer_list<NalKind> kinds) {
    std::vector<NalUnit> out;
    for (const auto& unit : units) {
        for (const NalKind kind : kinds) {
            if (unit.kind == kind) out.push_back(unit);
        }
    }
    return out;
}

}  // namespace tavrinel::codec::h264::testing
