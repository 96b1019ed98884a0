for i in 1 2 3 4; do
  iconv -f CP932 -t EUC-JP ja.txt > out.txt || exit 1
done
echo done
