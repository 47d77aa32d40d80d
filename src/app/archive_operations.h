// Hands the catalogue window the operations of the all-data archive, wired
// to the files of this installation's stores.
#pragma once

#include <filesystem>
#include <vector>

#include "airfoil/analysis_archive.h"

namespace halvane {

// The store files of this installation and their built-in names.
analysis_archive::OtherStores installation_stores();

// Every store file of this installation that a mode opens: the airfoil
// catalogue, the propeller, aircraft and flight-record stores of each kind,
// the automatic-calculation store and the aircraft store of earlier versions.
std::vector<std::filesystem::path> installation_store_files();

// Makes a store export refuse to write over any of installation_store_files()
// as over a store already open. Called once at start-up.
void install_store_protection();

// Installs the archive's operations (those that exist) for the catalogue
// window. Called once at start-up.
void install_archive_operations();

}  // namespace halvane
