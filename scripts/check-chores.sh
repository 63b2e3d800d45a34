#!/usr/bin/env bash
# Refuses a shared chore written again outside its owner. scripts/chores.txt
# names each chore by the raw call or pattern that writes it, then the files
# allowed to make it (the owner, and each exception with its reason); any
# other program source that matches fails the check. Test programs,
# benchmarks and test support are not checked, as in scripts/check-layers.sh.
#   check-chores.sh          the tree, against scripts/chores.txt
#   check-chores.sh ROOT     the sources under ROOT, against ROOT/scripts/chores.txt
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-"$here/.."}
root=$(cd "$root" && pwd)
table="$root/scripts/chores.txt"
[ -f "$table" ] || { echo "check-chores: no table at $table" >&2; exit 2; }

cd "$root"
mapfile -t sources < <(find app components core interfaces plugins renderers sdk uikit \
  -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) 2>/dev/null |
  grep -v -E '(Test|Benchmark)\.cpp$' | sort)
[ ${#sources[@]} -gt 0 ] || { echo "check-chores: no sources under $root" >&2; exit 2; }

printf '%s\n' "${sources[@]}" | perl -e '
  use strict; use warnings;
  my ($table) = @ARGV;
  my (@chores, $chore);
  open(my $in, "<", $table) or die "check-chores: $table: $!\n";
  while (my $line = <$in>) {
    chomp $line;
    next if $line =~ /^\s*(#|$)/;
    if ($line =~ /^chore\s+(.+?):\s+(.+)$/) {
      my ($name, $pattern) = ($1, $2);
      my $re = eval { qr/$pattern/ } or die "check-chores: $table:$.: bad pattern for $name: $@";
      $chore = { name => $name, re => $re, allowed => [] };
      push @chores, $chore;
    } elsif ($line =~ /^\s+(\S+)\s+(\S.*)$/ && $chore) {
      push @{$chore->{allowed}}, $1;
    } else {
      die "check-chores: $table:$.: expected \"chore NAME: PATTERN\" or \"  PATH  reason\"\n";
    }
  }
  # A path allows that file; one ending in "/" every file below that folder.
  sub allowed {
    my ($file, $list) = @_;
    for my $path (@$list) {
      return 1 if $file eq $path || (substr($path, -1) eq "/" && index($file, $path) == 0);
    }
    return 0;
  }
  my $bad = 0;
  my %makes; # "chore\0allowed path" of the allowed paths seen making the chore
  while (my $file = <STDIN>) {
    chomp $file;
    open(my $source, "<", $file) or die "check-chores: $file: $!\n";
    local $/;
    my $text = <$source>;
    close $source;
    for my $c (@chores) {
      my @matches;
      while ($text =~ /$c->{re}/g) {
        push @matches, 1 + (substr($text, 0, $-[0]) =~ tr/\n//);
      }
      next unless @matches;
      if (allowed($file, $c->{allowed})) {
        $makes{"$c->{name}\0$_"} = 1 for grep { $file eq $_ || index($file, $_) == 0 } @{$c->{allowed}};
        next;
      }
      print "  $file:$_: $c->{name} (belongs to $c->{allowed}[0])\n" for @matches;
      $bad = 1;
    }
  }
  # An exception that no longer makes the chore is stale: the table says
  # what the tree does.
  for my $c (@chores) {
    my @exceptions = @{$c->{allowed}};
    shift @exceptions; # the owner may make it in its own way
    for my $path (@exceptions) {
      next if $makes{"$c->{name}\0$path"};
      print "  scripts/chores.txt: $c->{name}: $path no longer makes it: remove it from the table\n";
      $bad = 1;
    }
  }
  exit $bad;
' "$table" || status=$?
case ${status:-0} in
  0) echo "check-chores: ${#sources[@]} sources leave each chore to its owner" ;;
  1) echo "check-chores: a chore is written outside its owner: call the owner, or add the file with its reason to scripts/chores.txt" >&2
     exit 1 ;;
  *) exit 2 ;;
esac
