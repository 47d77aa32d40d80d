// Hands the catalogue window the operations of the all-data archive, wired
// to the files of this installation's stores.
#pragma once

#include "airfoil/analysis_archive.h"

namespace halvane {

// The store files of this installation and their built-in names.
analysis_archive::OtherStores installation_stores();

// Installs the archive's operations (those that exist) for the catalogue
// window. Called once at start-up.
void install_archive_operations();

}  // namespace halvane
