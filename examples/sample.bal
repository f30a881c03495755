# Korvu sample batch list: backs up the sample folders of examples/data.
# scripts/run-sample.sh writes the data folder's Korvu.ini, whose [Drives]
# section maps  S: = examples/data (the sample folders)  and  K: = the
# backup drive under build/sample-run, labelled "KORVU BACKUP".
#
#' == Korvu sample backup ==
# The backup drive, found by its volume label: "?:" stands for K:\Backup.
?=|KORVU BACKUP| path=[Backup]
# A shorthand for the documents folder.
$%docs%=>S:\Documents
#
# 1. Update (backup) the documents with their subfolders, leaving out
#    temporary files, old copies and cache folders.
%docs%\*.* > ?:\Documents /us k=[*.tmp,*.bak] g=[cache]
# 2. Mirror the notes; "\==" appends the source path (Documents\notes).
%docs%\notes\*.* > ?:\Mirror\== /ms
# 3. Dated backup of the letters (text files only), one folder per day.
%docs%\letters\*.txt > ?:\Dated /d4s
# 4. Photo captions that are new to the backup, 0 to 100 kB.
S:\Photos\*.txt > ?:\Photos /usn z=[0-100]   # captions only
#' == end of the sample ==
## Nothing below a stop line is read.
S:\*.* > ?:\Everything /cs
