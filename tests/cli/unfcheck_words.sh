# Everything unfcheck says, for its tables; its cases' files are in.unf,
# the UNF file, and out.bin, the records written out.
source_file=in.unf
dest_file=out.bin

usage='\nUsage: UNFCHECK [--] <UNFfile> [<Destfile>]\n\n'
usage+='    This utility reads a UNF file once, front to back, and checks that it\n'
usage+='    is whole: every record framed as its length, a comma, the bytes and\n'
usage+='    CR LF, and one end mark after the last.\n'
usage+='    <UNFfile> is the UNF file to check; - reads standard input.\n'
usage+='    <Destfile>, if given, receives the records'"'"' bytes, one after another;\n'
usage+='    - writes them to standard output, and the summary to standard error.\n'
usage+='    A file whose name begins with - is given as ./-name, or after --.\n'
usage+='    --help or -h shows this text, --version or -V the version.\n'
checked() { printf 'Completed.  Checked %s.\\r\\n' "$1"; }
# broken NAME AT WHAT END: the message for a file that breaks at byte AT,
# where WHAT was expected, after whole records that end at byte END.
broken() { printf 'Error in UNF file <%s> at byte %s: expected %s; whole records end at byte %s.\\r\\n' "$1" "$2" "$3" "$4"; }
interrupted='Check interrupted.\r\n'
write_error='Error writing destination file.\r\n'
