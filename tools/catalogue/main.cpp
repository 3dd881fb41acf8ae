// comobjs-catalogue: the catalogue tool on the command line.
#include "tools/catalogue/host_platform.h"
#include "tools/catalogue/tool_commands.h"

int main(int argc, char** argv) {
    catalogue::PrepareStandardStreams();
    return catalogue::RunTool(catalogue::Utf8Arguments(argc, argv));
}
