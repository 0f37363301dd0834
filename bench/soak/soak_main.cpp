// The crash-and-soak run (soak_run.h); started by bench/soak.sh inside a simulated LAN of two hosts.
//   bench_soak --work DIR --build BUILD_DIR --sandbox SANDBOX [--seed N] [--steps N] [--max-mib M]
//              [--save-fs-mib M]
#include "soak_run.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

// Reads the options as pairs of flag and value, checks them, and returns what the run itself
// returns. A bad command line ends with 2 before anything is started.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    soak::SoakRun::Options options;
    const QStringList args = QCoreApplication::arguments().mid(1);
    // Stops before a last flag that has no value; the odd count is caught by the check after the
    // loop.
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        const QString &flag = args[i];
        const QString &value = args[i + 1];
        if (flag == u"--seed"_s) {
            options.seed = value.toULongLong();
        } else if (flag == u"--steps"_s) {
            options.steps = value.toInt();
        } else if (flag == u"--max-mib"_s) {
            // Fractions are allowed here: 0.5 becomes 524288 bytes. The save folder's size takes
            // whole MiB.
            options.maxBytes = static_cast<qint64>(value.toDouble() * (1 << 20));
        } else if (flag == u"--save-fs-mib"_s) {
            options.saveFsBytes = value.toLongLong() << 20;
        } else if (flag == u"--work"_s) {
            options.work = value;
        } else if (flag == u"--build"_s) {
            options.build = value;
        } else if (flag == u"--sandbox"_s) {
            options.sandbox = value;
        } else {
            std::fprintf(stderr, "bench_soak: unknown option %s\n", qPrintable(flag));
            return 2;
        }
    }
    // Text that is not a number converts to 0, so "--steps abc" ends here as too few steps.
    if (args.size() % 2 != 0 || options.work.isEmpty() || options.build.isEmpty() ||
        options.sandbox.isEmpty() || options.steps < 1 || options.maxBytes < 1) {
        std::fprintf(stderr, "usage: bench_soak --work DIR --build BUILD_DIR --sandbox SANDBOX [--seed N] "
                             "[--steps N] [--max-mib M] [--save-fs-mib M]\n");
        return 2;
    }
    return soak::SoakRun(options).run();
}
