#pragma once
// A read-only device that hands out its bytes a few at a time, like a pipe or a
// slow network share, so readers meet every chunk boundary there is: a CR at the
// end of one read and its LF at the start of the next, a lead byte cut from its
// trail byte. It can also fail part way, like a disk that stops answering.
// Shared by the tests and the fuzz targets.

#include <QByteArray>
#include <QIODevice>
#include <QList>

#include <algorithm>

class TrickleDevice : public QIODevice
{
public:
    // Read sizes cycle through `steps` (sizes below 1 count as 1). From `failAfter`
    // bytes on, when given, every read reports an error.
    explicit TrickleDevice(QByteArray bytes, QList<int> steps = {1}, qsizetype failAfter = -1)
        : bytes(std::move(bytes))
        , steps(steps.isEmpty() ? QList<int>{1} : std::move(steps))
        , failAfter(failAfter)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (failAfter >= 0 && pos >= failAfter)
            return -1;
        if (pos == bytes.size())
            return 0;
        qint64 step = std::max(1, steps[turn++ % steps.size()]);
        step = std::min({step, maxSize, qint64(bytes.size() - pos)});
        if (failAfter >= 0)
            step = std::min(step, qint64(failAfter - pos));
        std::copy_n(bytes.constData() + pos, step, data);
        pos += step;
        return step;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray bytes;
    QList<int> steps;
    qsizetype failAfter;
    qsizetype pos = 0;
    qsizetype turn = 0;
};
