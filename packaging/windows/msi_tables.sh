#!/bin/sh
# Adds to the installer that wixl built what wixl has no elements for:
#  - the directory of velko.exe at the end of the user's PATH ("=-": set at
#    installation, and the part taken out again at removal; "[~];": appended
#    to what is there);
#  - the licence page, shown before installing (not in quiet installs, /qn):
#    the licence as RTF, a box to accept it, "Installieren" only once it is
#    ticked, "Abbrechen".
#   msi_tables.sh <msibuild> <file.msi> <LICENSE.rtf>
set -eu
msibuild=$1
msi=$2
rtf=$(cat "$3")
case $rtf in
  *"'"*) echo "msi_tables.sh: the RTF must hold no apostrophe" >&2; exit 1 ;;
esac

"$msibuild" "$msi" \
  -q "CREATE TABLE \`Environment\` (\`Environment\` CHAR(72) NOT NULL, \`Name\` CHAR(255) NOT NULL LOCALIZABLE, \`Value\` CHAR(255) LOCALIZABLE, \`Component_\` CHAR(72) NOT NULL PRIMARY KEY \`Environment\`)" \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('VelkoPath', '=-Path', '[~];[INSTALLDIR]', 'VelkoExe')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"

"$msibuild" "$msi" \
  -q "CREATE TABLE \`TextStyle\` (\`TextStyle\` CHAR(72) NOT NULL, \`FaceName\` CHAR(32) NOT NULL, \`Size\` SHORT NOT NULL, \`Color\` LONG, \`StyleBits\` SHORT PRIMARY KEY \`TextStyle\`)" \
  -q "INSERT INTO \`TextStyle\` (\`TextStyle\`, \`FaceName\`, \`Size\`, \`StyleBits\`) VALUES ('VelkoText', 'Tahoma', 8, 0)" \
  -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('DefaultUIFont', 'VelkoText')" \
  -q "CREATE TABLE \`Dialog\` (\`Dialog\` CHAR(72) NOT NULL, \`HCentering\` SHORT NOT NULL, \`VCentering\` SHORT NOT NULL, \`Width\` SHORT NOT NULL, \`Height\` SHORT NOT NULL, \`Attributes\` LONG, \`Title\` CHAR(128) LOCALIZABLE, \`Control_First\` CHAR(50) NOT NULL, \`Control_Default\` CHAR(50), \`Control_Cancel\` CHAR(50) PRIMARY KEY \`Dialog\`)" \
  -q "INSERT INTO \`Dialog\` (\`Dialog\`, \`HCentering\`, \`VCentering\`, \`Width\`, \`Height\`, \`Attributes\`, \`Title\`, \`Control_First\`, \`Control_Default\`, \`Control_Cancel\`) VALUES ('LicenceDlg', 50, 50, 370, 270, 3, '[ProductName]', 'LicenceText', 'Install', 'Cancel')" \
  -q "CREATE TABLE \`Control\` (\`Dialog_\` CHAR(72) NOT NULL, \`Control\` CHAR(50) NOT NULL, \`Type\` CHAR(20) NOT NULL, \`X\` SHORT NOT NULL, \`Y\` SHORT NOT NULL, \`Width\` SHORT NOT NULL, \`Height\` SHORT NOT NULL, \`Attributes\` LONG, \`Property\` CHAR(72), \`Text\` LONGCHAR LOCALIZABLE, \`Control_Next\` CHAR(50), \`Help\` CHAR(50) LOCALIZABLE PRIMARY KEY \`Dialog_\`, \`Control\`)" \
  -q "INSERT INTO \`Control\` (\`Dialog_\`, \`Control\`, \`Type\`, \`X\`, \`Y\`, \`Width\`, \`Height\`, \`Attributes\`, \`Text\`) VALUES ('LicenceDlg', 'Heading', 'Text', 15, 10, 340, 28, 3, 'Velko ist freie Software unter der GNU GPL, Version 2 oder spaeter. Velko is free software under the GNU GPL, version 2 or later.')" \
  -q "INSERT INTO \`Control\` (\`Dialog_\`, \`Control\`, \`Type\`, \`X\`, \`Y\`, \`Width\`, \`Height\`, \`Attributes\`, \`Text\`, \`Control_Next\`) VALUES ('LicenceDlg', 'LicenceText', 'ScrollableText', 15, 42, 340, 165, 7, '$rtf', 'Accept')" \
  -q "INSERT INTO \`Control\` (\`Dialog_\`, \`Control\`, \`Type\`, \`X\`, \`Y\`, \`Width\`, \`Height\`, \`Attributes\`, \`Property\`, \`Text\`, \`Control_Next\`) VALUES ('LicenceDlg', 'Accept', 'CheckBox', 15, 213, 340, 15, 3, 'LicenceAccepted', 'Ich nehme die Lizenz an / I accept the licence', 'Install')" \
  -q "INSERT INTO \`Control\` (\`Dialog_\`, \`Control\`, \`Type\`, \`X\`, \`Y\`, \`Width\`, \`Height\`, \`Attributes\`, \`Text\`, \`Control_Next\`) VALUES ('LicenceDlg', 'Install', 'PushButton', 214, 240, 70, 17, 3, 'Installieren', 'Cancel')" \
  -q "INSERT INTO \`Control\` (\`Dialog_\`, \`Control\`, \`Type\`, \`X\`, \`Y\`, \`Width\`, \`Height\`, \`Attributes\`, \`Text\`, \`Control_Next\`) VALUES ('LicenceDlg', 'Cancel', 'PushButton', 288, 240, 70, 17, 3, 'Abbrechen', 'LicenceText')" \
  -q "CREATE TABLE \`CheckBox\` (\`Property\` CHAR(72) NOT NULL, \`Value\` CHAR(64) PRIMARY KEY \`Property\`)" \
  -q "INSERT INTO \`CheckBox\` (\`Property\`, \`Value\`) VALUES ('LicenceAccepted', '1')" \
  -q "CREATE TABLE \`ControlEvent\` (\`Dialog_\` CHAR(72) NOT NULL, \`Control_\` CHAR(50) NOT NULL, \`Event\` CHAR(50) NOT NULL, \`Argument\` CHAR(255) NOT NULL, \`Condition\` CHAR(255), \`Ordering\` SHORT PRIMARY KEY \`Dialog_\`, \`Control_\`, \`Event\`, \`Argument\`, \`Condition\`)" \
  -q "INSERT INTO \`ControlEvent\` (\`Dialog_\`, \`Control_\`, \`Event\`, \`Argument\`, \`Condition\`, \`Ordering\`) VALUES ('LicenceDlg', 'Install', 'EndDialog', 'Return', 'LicenceAccepted', 1)" \
  -q "INSERT INTO \`ControlEvent\` (\`Dialog_\`, \`Control_\`, \`Event\`, \`Argument\`, \`Condition\`, \`Ordering\`) VALUES ('LicenceDlg', 'Cancel', 'EndDialog', 'Exit', '1', 1)" \
  -q "CREATE TABLE \`ControlCondition\` (\`Dialog_\` CHAR(72) NOT NULL, \`Control_\` CHAR(50) NOT NULL, \`Action\` CHAR(50) NOT NULL, \`Condition\` CHAR(255) NOT NULL PRIMARY KEY \`Dialog_\`, \`Control_\`, \`Action\`, \`Condition\`)" \
  -q "INSERT INTO \`ControlCondition\` (\`Dialog_\`, \`Control_\`, \`Action\`, \`Condition\`) VALUES ('LicenceDlg', 'Install', 'Disable', 'NOT LicenceAccepted')" \
  -q "INSERT INTO \`ControlCondition\` (\`Dialog_\`, \`Control_\`, \`Action\`, \`Condition\`) VALUES ('LicenceDlg', 'Install', 'Enable', 'LicenceAccepted')" \
  -q "INSERT INTO \`InstallUISequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('LicenceDlg', 'NOT Installed', 1250)"
