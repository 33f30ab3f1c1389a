// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum's distortion and noise figures on synthetic sines with known harmonics and
// noise: against their closed forms and against numpy's figures of the same samples
// (distortion_reference.csv, made by distortion_reference.py beside it); the statistics
// over sweeps; the figure texts.
#include "spectrum/core/measfigures.h"
#include "spectrum/core/distortion.h"

#include "spectrum/core/calcspec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const double kPi = std::acos(-1.0);

struct ReferenceCase {
    std::string name;
    double fs = 0;
    int exponent = 0, window = 0;
    double f0 = 0, a1 = 0, a2 = 0, a3 = 0, noise = 0;
    uint32_t seed = 0;
    double fundHz = 0, thdPct = 0, thdDb = 0, thdnPct = 0, snrDb = 0, sinadDb = 0, sfdrDb = 0,
           enobBits = 0;
};

std::vector<ReferenceCase> ReadReference()
{
    std::ifstream in(TRAXIS_DISTORTION_REFERENCE);
    std::vector<ReferenceCase> cases;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        std::string cell;
        std::vector<std::string> v;
        while (std::getline(cells, cell, ','))
            v.push_back(cell);
        if (v.size() != 18)
            continue;
        ReferenceCase c;
        c.name = v[0];
        c.fs = std::stod(v[1]);
        c.exponent = std::stoi(v[2]);
        c.window = std::stoi(v[3]);
        c.f0 = std::stod(v[4]);
        c.a1 = std::stod(v[5]);
        c.a2 = std::stod(v[6]);
        c.a3 = std::stod(v[7]);
        c.noise = std::stod(v[8]);
        c.seed = static_cast<uint32_t>(std::stoul(v[9]));
        double *out[] = {&c.fundHz, &c.thdPct, &c.thdDb, &c.thdnPct, &c.snrDb, &c.sinadDb, &c.sfdrDb, &c.enobBits};
        for (int i = 0; i < 8; ++i)
            *out[i] = std::stod(v[static_cast<size_t>(10 + i)]);
        cases.push_back(c);
    }
    return cases;
}

// The samples the reference script makes: three harmonics and linear-congruential noise.
std::vector<float> Signal(const ReferenceCase &c)
{
    const int n = 1 << c.exponent;
    std::vector<float> x(static_cast<size_t>(n));
    uint32_t state = c.seed;
    for (int i = 0; i < n; ++i) {
        state = 1664525u * state + 1013904223u;
        const double u = state / 4294967296.0 - 0.5;
        const double t = i / c.fs;
        x[static_cast<size_t>(i)] = static_cast<float>(
            c.a1 * std::sin(2 * kPi * c.f0 * t) + c.a2 * std::sin(2 * kPi * 2 * c.f0 * t) +
            c.a3 * std::sin(2 * kPi * 3 * c.f0 * t) + c.noise * u);
    }
    return x;
}

TEST(SpectrumFigures, SinesWithKnownHarmonicsAndNoiseMatchClosedFormsAndNumpy)
{
    const std::vector<ReferenceCase> cases = ReadReference();
    ASSERT_EQ(cases.size(), 5u);
    SpectrumCalculator calc;
    for (const ReferenceCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(calc.setExponent(static_cast<int16_t>(c.exponent)), 0);
        calc.setWindow(static_cast<int16_t>(c.window));
        const std::vector<float> x = Signal(c);
        calc.compute(x.data());
        const SpectrumFigures f = ComputeSpectrumFigures(calc, c.fs);

        // Closed forms: the frequency to well within 0.1 %, THD from the harmonics'
        // amplitudes, SNR from the noise's variance (uniform: amplitude^2 / 12), SFDR from the
        // largest harmonic.
        EXPECT_NEAR(f.fundHz, c.f0, 1e-4 * c.f0);
        const double thd = std::hypot(c.a2, c.a3) / c.a1;
        EXPECT_NEAR(f.thdPct, 100 * thd, 100 * thd * 0.02);
        const double snr = 10 * std::log10((c.a1 * c.a1 / 2) / (c.noise * c.noise / 12));
        // (an estimate from a few hundred noise bins or more, and BH leakage at -90 dB)
        EXPECT_NEAR(f.snrDb, snr, 0.6);
        EXPECT_NEAR(f.sfdrDb, 20 * std::log10(c.a1 / std::max(c.a2, c.a3)), 0.3);
        // The bins are watts into the load when the samples are volts.
        EXPECT_NEAR(f.fundVolts, c.a1 / std::sqrt(2.0), 1e-3 * c.a1);

        // numpy on the same samples.
        EXPECT_NEAR(f.fundHz, c.fundHz, 2e-4 * c.f0);
        EXPECT_NEAR(f.thdPct, c.thdPct, 1e-3 * c.thdPct);
        EXPECT_NEAR(f.thdDb, c.thdDb, 0.01);
        EXPECT_NEAR(f.thdnPct, c.thdnPct, 1e-3 * c.thdnPct);
        EXPECT_NEAR(f.snrDb, c.snrDb, 0.1); // float bins against double ones
        EXPECT_NEAR(f.sinadDb, c.sinadDb, 0.01);
        EXPECT_NEAR(f.sfdrDb, c.sfdrDb, 0.01);
        EXPECT_NEAR(f.enobBits, c.enobBits, 0.002);
        EXPECT_NEAR(f.enobBits, (f.sinadDb - 1.76) / 6.02, 1e-9);
    }
}

TEST(SpectrumFigures, NothingToMeasureGivesNoFigures)
{
    SpectrumCalculator calc;
    calc.setExponent(10);
    calc.setWindow(5);
    std::vector<float> silence(1024, 0.25f); // DC only
    calc.compute(silence.data());
    const SpectrumFigures f = ComputeSpectrumFigures(calc, 48000);
    EXPECT_TRUE(std::isnan(f.fundHz));
    EXPECT_TRUE(std::isnan(f.thdPct));
    EXPECT_TRUE(std::isnan(f.enobBits));

    // A fundamental above half of Nyquist has no harmonic below it: no THD, but THD+N.
    std::vector<float> high(1024);
    for (size_t i = 0; i < high.size(); ++i)
        high[i] = static_cast<float>(std::sin(2 * kPi * 15000.0 * i / 48000.0));
    calc.compute(high.data());
    const SpectrumFigures g = ComputeSpectrumFigures(calc, 48000);
    EXPECT_NEAR(g.fundHz, 15000.0, 1.5);
    EXPECT_TRUE(std::isnan(g.thdPct));
    EXPECT_FALSE(std::isnan(g.thdnPct));
}

TEST(FigureStatistics, CurrentMinMaxMeanSampleStdAndCountSkipMissingValues)
{
    MeasurementStatistics stats;
    const size_t n = MeasurementFigures().size();
    const double values[] = {2.0, 4.0, std::nan(""), 4.0, 5.0, 5.0, 7.0, 9.0};
    for (double v : values)
        stats.Add(1, std::vector<double>(n, v));
    const FigureStats &s = stats.At(1, 0);
    EXPECT_EQ(s.count, 7);
    EXPECT_EQ(s.current, 9.0);
    EXPECT_EQ(s.min, 2.0);
    EXPECT_EQ(s.max, 9.0);
    EXPECT_NEAR(s.mean, 36.0 / 7, 1e-12);
    // numpy.std([2, 4, 4, 5, 5, 7, 9], ddof=1)
    EXPECT_NEAR(s.Std(), 2.2677868380553634, 1e-12);
    EXPECT_EQ(stats.Sweeps(1), 8);
    stats.Add(1, std::vector<double>(n, std::nan("")));
    EXPECT_TRUE(std::isnan(stats.At(1, 0).current));
    EXPECT_EQ(stats.At(1, 0).count, 7);
    stats.Reset();
    EXPECT_EQ(stats.At(1, 0).count, 0);
    EXPECT_TRUE(std::isnan(stats.At(1, 0).Std()));
}

TEST(FigureStatistics, TextsNameTheColumnsAndShowMissingFiguresAsDashes)
{
    EXPECT_EQ(FigureColumnsHeader(false), ",duty_pct,pos_width_s,neg_width_s,rise_s,fall_s,overshoot_pct");
    EXPECT_EQ(FigureColumnsHeader(true),
              ",duty_pct,pos_width_s,neg_width_s,rise_s,fall_s,overshoot_pct,fund_hz,thd_pct,"
              "thd_db,thdn_pct,snr_db,sinad_db,sfdr_db,enob_bits");
    std::vector<double> figures(MeasurementFigures().size(), std::nan(""));
    figures[8] = 25.0;
    EXPECT_EQ(FigureColumnCells(figures, false), ",25,--,--,--,--,--");
    MeasurementStatistics stats;
    stats.Add(0, figures);
    const std::string csv = StatisticsCsv(stats, 1, false);
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "channel,figure,current,min,max,mean,std,count");
    EXPECT_NE(csv.find("\n1,duty_pct,25,25,25,25,--,1\n"), std::string::npos);
    EXPECT_NE(csv.find("\n1,rise_s,--,--,--,--,--,0\n"), std::string::npos);
    EXPECT_EQ(csv.find("fund_hz"), std::string::npos);
    EXPECT_EQ(csv.find("\n2,"), std::string::npos);
}

} // namespace
