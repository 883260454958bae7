// Taking over the companion package's setup: BOSSNODE.KEY, QXE.CFG and
// AKA-LIST.DBF, read in the two start-up modes; and the start-up's load of
// the configuration, which runs them.
#pragma once

// Reads CONFIG.VLK from the home directory (ReadConfigFile); in the start-up
// modes takes over the companion's setup, saves and ends the program with
// "Neue Konfigurationsdatei wurde gespeichert.". Any failure ends the program
// with its message.
void LoadConfig();

void ImportBossnodeKey();
void ImportEditorConfig();
void ImportAkaList();
