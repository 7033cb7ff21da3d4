# Everything recslice says, for its tables; its cases' files are in.bin,
# the source, and out.unf, the UNF file.
source_file=in.bin
dest_file=out.unf

usage='\nUsage: RECSLICE <Sourcefile> <Destfile> <NumBytes> <HeaderSize>\n\n'
usage+='    This utility takes a binary file, grabs NumBytes at a time from it, \n'
usage+='    and writes them to DestFile, which will be formatted as a UNF.\n'
usage+='    <Sourcefile> is the source binary filename.\n'
usage+='    <Destfile> is the destination UNF file to be created.\n'
usage+='    <NumBytes> is the number of bytes to copy per record.\n'
usage+='    <HeaderSize> is the number of bytes to skip at the beginning.\n'

# settings HEADER NUMBYTES: the two lines every run past the usage check prints.
settings() { printf 'Skipping %s Bytes of Header.\\r\\nExtracting %s Bytes Per Record.\\r\\n' "$1" "$2"; }
lines() { printf 'Completed.  Copied %s Lines.\\r\\n' "$1"; }
read_error='Error reading data file.\r\n'
header_error='Error reading data file header.\r\n'
limit='Error: Maximum record size currently 57000 bytes.\n'
too_small='Error: Minimum record size is 1 byte.\n'
same='Destination File <out.unf> is the source file.\r\n'
write_error='Error writing destination file.\r\n'
interrupted='Conversion interrupted.\r\n'
