#include "app/Quaver.h"

int main() {
    Quaver* quaver = new Quaver();
    quaver->Run();
    delete quaver;
    return 0;
}
