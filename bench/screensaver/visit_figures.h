#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

#include <malloc.h>

#include <cstdio>
#include <vector>

// The memory a run of screensaver visits leaves: the heap in use and the whole process's PSS and
// anonymous memory before the first visit and once the warm-up is over, and how much each grows a
// visit from there (the least-squares slope over the measured visits, whatever one visit happens
// to free or keep). libmpv's threads fill the C library's per-thread heaps over the first few tens
// of visits.
class VisitFigures
{
public:
    static constexpr int warmUp = 40;
    static constexpr int measured = 60;

    VisitFigures()
        : m_pssBeforeKiB(sample().pssKiB)
    {
    }

    // After each visit, counted from 0.
    void visited(int visit)
    {
        if (visit < warmUp - 1)
            return;
        const Sample now = sample();
        m_heap.push_back(now.heapKiB);
        m_pss.push_back(now.pssKiB);
        m_anonymous.push_back(now.anonymousKiB);
    }

    // One row of figures, in the columns the bench's heading names.
    void print() const
    {
        std::printf("%8.1f %8.1f %8.1f %8.1f %9.1f %8.1f %8.1f\n", slope(m_heap), m_pssBeforeKiB / 1024,
                    m_pss.front() / 1024, m_pss.back() / 1024, slope(m_pss), m_anonymous.front() / 1024,
                    slope(m_anonymous));
    }

    static void printHeading(int labelWidth)
    {
        std::printf("Screensaver visits: %d to warm up, then %d measured\n", warmUp, measured);
        std::printf("%-*s %8s %8s %8s %8s %9s %8s %8s\n", labelWidth, "", "heap KiB", "PSS MB", "PSS MB", "PSS MB",
                    "PSS KiB", "anon MB", "anon KiB");
        std::printf("%-*s %8s %8s %8s %8s %9s %8s %8s\n", labelWidth, "", "a visit", "before", "warm", "end", "a visit",
                    "warm", "a visit");
    }

private:
    struct Sample
    {
        double heapKiB = 0;
        double pssKiB = 0;
        double anonymousKiB = 0;
    };

    static Sample sample()
    {
        const struct mallinfo2 heap = mallinfo2();
        Sample now{.heapKiB = double(heap.uordblks + heap.hblkhd) / 1024};
        QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
        if (rollup.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : rollup.readAll().split('\n')) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() >= 2 && fields[0] == "Pss:")
                    now.pssKiB = fields[1].toDouble();
                else if (fields.size() >= 2 && fields[0] == "Anonymous:")
                    now.anonymousKiB = fields[1].toDouble();
            }
        }
        return now;
    }

    static double slope(const std::vector<double>& values)
    {
        const double n = double(values.size());
        double sumX = 0, sumY = 0, sumXY = 0, sumXX = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            sumX += double(i);
            sumY += values[i];
            sumXY += double(i) * values[i];
            sumXX += double(i) * double(i);
        }
        return (n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
    }

    double m_pssBeforeKiB;
    std::vector<double> m_heap;
    std::vector<double> m_pss;
    std::vector<double> m_anonymous;
};
