#!/usr/bin/perl -0pi
# Sets the example commands of a page that help2man wrote apart as they stand: help2man gives
# each "  $ command" line of the help's Examples section as a line of a filled paragraph, which
# man then fills and hyphenates, so that a pasted command breaks. Here every block of them is
# printed without filling (.nf ... .fi), one command a line.
# usage: perl -0pi docs/man-examples.pl PAGE.1
s{^\.IP\n((?:\\f\(CW.*\n(?:\.br\n)?)+)}{
  my $block = $1;
  $block =~ s/^\.br\n//mg;
  ".IP\n.nf\n" . $block . ".fi\n"
}mge;
