// Taking over the companion package's setup: BOSSNODE.KEY, QXE.CFG and
// AKA-LIST.DBF, read in the two start-up modes.
#pragma once

void ImportBossnodeKey();
void ImportEditorConfig();
void ImportAkaList();
