// The floor of a process under Wine: a console program that does nothing, started and ended as
// the timing programs are.
int main()
{
    return 0;
}
