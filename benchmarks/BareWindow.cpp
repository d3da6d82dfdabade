// The bare window as a program of its own, for comparing the window program's peak memory and
// start time with it: shows the window, draws it once and ends.
#include "benchmarks/BareWindow.h"

int main(int argc, char* argv[]) {
    telk::bench::UseOffscreenUnlessChosen();
    QApplication application(argc, argv);
    const auto window = telk::bench::BuildBareWindow();
    return telk::bench::ShowUntilExposed(*window) ? 0 : 1;
}
