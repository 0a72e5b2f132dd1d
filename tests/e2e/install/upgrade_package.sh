#!/usr/bin/env bash
# The package as the tests upgrade with under Wine. Wine's installer removes
# the older product as soon as RemoveExistingProducts comes, outside the
# script and without saying it is an upgrade, so the older product's
# removal deletes the settings before any step of the script has kept them.
# Here keep-settings runs at once, before that removal, as an immediate
# step; everything else is the package as shipped.
#   upgrade_package.sh PACKAGE.msi OUTPUT.msi
set -euo pipefail
package=$1 output=$2
copy=$output.partial
cp "$package" "$copy"
query() { msibuild "$copy" -q "$1"; }
query "UPDATE \`CustomAction\` SET \`Type\` = 1, \`Target\` = 'ImmediateStep' WHERE \`Action\` = 'KeepSettings'"
query "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('KeepSettingsCommand', 51, 'OrsantoStepCommand', 'keep-settings [ProductCode]')"
query "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('KeepSettingsCommand', 'WritesSettings', 1459)"
query "UPDATE \`InstallExecuteSequence\` SET \`Sequence\` = 1460 WHERE \`Action\` = 'KeepSettings'"
mv -f "$copy" "$output"
