// actions.h - the host's own actions that plug-ins run by name through menu function 60 (and
// the caller's menu), before the plug-in directory is looked in (loader.h): the programs the
// lister and the reader leave to the board's system.
//
//   __RUNQWK  offline mail (offline_mail.cpp): a packet of the caller's new mail to download,
//             his reply packet to upload, the areas his packets hold (area_choice.cpp)
//   __UPLMSG  an uploaded plain text becomes a new message in the caller's current area
//             (upload_message.cpp), through menu function 27's questions
//
// They run for the caller of the host as it is (its session and user record), and draw the
// screen as they please: whoever ran them draws his own again afterwards.
#pragma once

#include <string>
#include <vector>

#include "pexhost/config/user_db.h"
#include "pexhost/services/host.h"

namespace actions {

// Makes the actions the host's (host.actions).
void InstallActions(services::Host &host);

void OfflineMail(services::Host &host, const std::vector<std::string> &arguments);
void UploadMessage(services::Host &host, const std::vector<std::string> &arguments);

// The area choice of the offline mail screen, kept in `db` as he makes it, until he is done.
void ChooseAreas(services::Host &host, config::UserDb &db);

}  // namespace actions
