// actions.cpp - the table of the host's actions and their place in the host (actions.h).
#include "pexhost/actions/actions.h"

#include "abi/pex_abi.h"

namespace actions {
namespace {

constexpr services::HostAction kActions[] = {
    {PEX_RUN_OFFLINE_MAIL, OfflineMail},
    {PEX_RUN_UPLOAD_MESSAGE, UploadMessage},
};

}  // namespace

void InstallActions(services::Host &host) { host.actions = kActions; }

}  // namespace actions
