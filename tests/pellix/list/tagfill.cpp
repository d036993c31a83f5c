// tagfill.cpp - TAGFILL.PEX, a test plug-in that stands in for the search: installed as
// __SEARCH.PEX, it appends the bytes of TAGFILL.TXT in the PELLIX directory to the node's tag
// list as they stand, so a test can give the lister any tag list (hand-made, damaged, huge)
// after its start has emptied the list.
#include <cstddef>

#include "pellix/shared/rules.h"
#include "plugin/host.h"

PEX_PLUGIN("tagfill");

int PexMain(int, char **) {
    char source_path[pellix::kPathSize];
    char list_path[pellix::kPathSize];
    pellix::PellixPath(source_path, sizeof source_path, "TAGFILL.TXT");
    pellix::TagListPath(list_path, sizeof list_path);
    PexFile *source = PexFopen(source_path, "rb");
    if (source == nullptr) return 0;
    PexFile *list = PexFopen(list_path, "ab");
    if (list != nullptr) {
        char buffer[4096];
        for (size_t got; (got = PexFread(buffer, 1, sizeof buffer, source)) > 0;) {
            PexFwrite(buffer, 1, got, list);
        }
        PexFclose(list);
    }
    PexFclose(source);
    return 0;
}
